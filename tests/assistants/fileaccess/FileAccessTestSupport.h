#pragma once
// Helpers shared by the file access panel and program tests: scripted answers for the panel's
// dialogs and menu, simulated cameras of our own models, and files on disk and in the camera.

#include "../AssistantSimSession.h"
#include "ScriptedDialogs.h"
#include "fileaccessdialogs.h"

#include <KstSim/KstSim.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QQueue>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

// The framework's scripted answers plus the panel's warnings (Cancel when no answer is queued)
// and its context menu, whose action texts are recorded and whose first action is picked.
class ScriptedFileAccessDialogs : public ScriptedDialogs, public FileAccessDialogs
{
public:
    struct Log : ScriptedDialogs::Log
    {
        QStringList menus; // texts of the actions of each menu shown
        bool pickMenuAction = true;
    };

    explicit ScriptedFileAccessDialogs(std::shared_ptr<Log> log)
        : ScriptedDialogs(log), log(std::move(log))
    {
    }

    QMessageBox::StandardButton warning(QWidget*, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons) override
    {
        log->messages << title + "|" + text;
        return log->answers.isEmpty() ? QMessageBox::Cancel : log->answers.dequeue();
    }
    void popupMenu(QMenu* menu, const QPoint&) override
    {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << action->text();
        log->menus << texts.join(",");
        if (log->pickMenuAction && !menu->actions().isEmpty())
            menu->actions().first()->trigger();
    }

private:
    std::shared_ptr<Log> log;
};

// The plain camera ID (the last part of an extended ID), as the simulator's control calls take it.
inline std::string plainId(const QString& extendedId)
{
    return extendedId.section("::", -1).toStdString();
}

inline std::vector<uint8_t> bytesOf(const QByteArray& data)
{
    return std::vector<uint8_t>(data.begin(), data.end());
}

inline QByteArray readLocal(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeLocal(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

inline QByteArray cameraFile(const QString& id, const QString& entry, const QString& name)
{
    std::vector<uint8_t> bytes;
    if (!KstSim::ReadCameraFile(plainId(id), entry.toStdString(), name.toStdString(), bytes))
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

// Bytes that tell their position apart, so a moved or lost chunk shows.
inline QByteArray patternBytes(int size, int seed = 0)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 31 + seed * 7 + i / 65536) & 0xFF);
    return data;
}

// A camera model with file access: the given <File> entries and storage capacity.
inline std::string fileAccessModel(const QString& files, qint64 capacity = 536870912)
{
    return QString("<CameraModel vendor=\"Halvard Imaging\" model=\"FA-T\" name=\"FA Test\" "
                   "transport=\"GEV\" firmware=\"1.0.0\" manufacturerInfo=\"FA-T FW 1.0.0\">"
                   "<Features/><FileAccess filename=\"true\" lengthWritable=\"true\" "
                   "capacity=\"%1\">%2</FileAccess></CameraModel>")
        .arg(capacity)
        .arg(files)
        .toStdString();
}

// The camera system of the tool window; cameras of the default set and cameras added here.
class SimSystem : public AssistantSimSession
{
public:
    // Adds a camera of the model (its description, or a model file of the simulator's set) and
    // answers its extended ID (empty on failure).
    QString add(const std::string& id, const std::string& modelXml)
    {
        return addCamera(id, modelXml, std::string());
    }
    QString addModelFile(const std::string& id, const std::string& modelFile)
    {
        return addCamera(id, std::string(), modelFile);
    }

    QString extendedId(const std::string& id)
    {
        for (const KstCPP::CameraPtr& cam : controller->UpdateCamerasList()) {
            const CameraInfoMap info = controller->GetCameraInfo(cam);
            if (info.value("Camera ID").toString().toStdString() == id)
                return info.value("Extended ID").toString();
        }
        return QString();
    }

private:
    QString addCamera(const std::string& id, const std::string& modelXml,
                      const std::string& modelFile)
    {
        KstSim::CameraDescription description;
        description.id = id;
        description.modelXml = modelXml;
        description.modelFile = modelFile;
        description.name = id;
        if (!KstSim::AddCamera(description))
            return QString();
        return extendedId(id);
    }
};
