#pragma once
// Where a user may point a map's save or download that cannot take it: a pipe, a device that
// takes nothing, a name in a folder that does not exist, a folder. The target is made in a
// temporary folder of its own; the device is the test's own node (tests run as root), never the
// system's /dev/full.

#include "PipeInFolder.h"
#include "../framework/camera/LocalNodes.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class UnwritableTarget
{
public:
    // The rows of a test that takes one target of each kind (column "target").
    static void addRows()
    {
        QTest::addColumn<QString>("target");
        for (const char* kind : {"pipe", "device that takes nothing", "missing folder", "folder"})
            QTest::newRow(kind) << QString(kind);
    }

    // Makes the target `kind` named `name` (which ends as the panel's file filter wants it).
    UnwritableTarget(const QString& kind, const QString& name) : kind(kind)
    {
        path = kind == "missing folder" ? folder.filePath("missing/" + name) : folder.filePath(name);
        if (kind == "pipe") {
            pipe = std::make_unique<PipeInFolder>(path);
            made = pipe->made;
        } else if (kind == "device that takes nothing") {
            made = LocalNodes::make("full", path);
        } else if (kind == "folder") {
            made = QDir(folder.path()).mkdir(name);
        } else {
            made = folder.isValid();
        }
    }

    // What a save or a download there says of it.
    QString reason() const
    {
        if (kind == "pipe")
            return LocalNodes::refusedText().arg(path);
        if (kind == "device that takes nothing")
            return LocalNodes::fullText().arg(path);
        if (kind == "folder")
            return LocalNodes::folderText().arg(path);
        return LocalNodes::missingText().arg(path);
    }

    // Still what it was, with nothing beside it.
    bool kept() const
    {
        const QStringList beside = QDir(folder.path()).entryList(
            QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        if (kind == "missing folder")
            return beside.isEmpty();
        if (beside != QStringList{QFileInfo(path).fileName()})
            return false;
        if (kind == "pipe")
            return PipeInFolder::isPipe(path);
        if (kind == "folder")
            return QDir(path).isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden
                                      | QDir::NoDotAndDotDot);
        return LocalNodes::type(path) == S_IFCHR;
    }

    QString path;
    bool made = false;

private:
    const QString kind;
    QTemporaryDir folder;
    std::unique_ptr<PipeInFolder> pipe;
};
