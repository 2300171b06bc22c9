#pragma once
// Test support: a private simulated camera set (three transport layers, no cameras at start)
// and a builder for camera models, so each test adds exactly the camera it needs.

#include "ApiController.h"
#include "rvcameramanager.h"

#include <KstCPP/KstCPP.h>
#include <KstSim/KstSim.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

struct SimModel
{
    QString transport = "GEV";
    int permittedAccess = 7;   // full, read and config
    QString streamProtocol;    // GVSPProtocol of the first stream; empty: no such feature
    bool fileAccess = true;
    bool filename = true;      // the camera names files with "Filename"
    bool lengthWritable = true;
    quint64 capacity = 0;      // bytes the camera stores; 0: the simulator's default
    QString features;          // extra XML inside <Features>
    QString files;             // XML inside <FileAccess>
    QString memory;            // XML inside <Memory>
    QString extra;             // further elements of the model (user sets, ...)

    std::string xml() const
    {
        QString out = QString("<CameraModel vendor=\"Kestra\" model=\"TM-1\" name=\"Test Cam\" transport=\"%1\" "
                              "permittedAccess=\"%2\" manufacturerInfo=\"Line 7 calibrated\">\n")
                          .arg(transport)
                          .arg(permittedAccess);
        out += "<Features>" + features + "</Features>\n";
        out += "<Stream>";
        if (!streamProtocol.isEmpty())
            out += QString("<String name=\"GVSPProtocol\" value=\"%1\"/>").arg(streamProtocol);
        out += "<Command name=\"GVSPAdjustPacketSize\"/></Stream>\n";
        if (fileAccess)
            out += QString("<FileAccess filename=\"%1\" lengthWritable=\"%2\"%3>%4</FileAccess>\n")
                       .arg(filename ? "true" : "false", lengthWritable ? "true" : "false",
                            capacity ? QString(" capacity=\"%1\"").arg(capacity) : QString(), files);
        if (!memory.isEmpty())
            out += "<Memory>" + memory + "</Memory>\n";
        out += extra;
        out += "</CameraModel>\n";
        return out.toStdString();
    }
};

// Owns the configuration folder; starts the camera system on it once per test program.
class SimCameras
{
public:
    SimCameras()
    {
        const QString config = dir.path() + "/config";
        QDir().mkpath(config);
        QFile file(config + "/cameras.xml");
        if (file.open(QIODevice::WriteOnly)) {
            file.write("<?xml version=\"1.0\"?>\n<KstSimConfiguration>\n"
                       "<TransportLayer id=\"KstGEVTL\" name=\"Kestra GigE TL\" type=\"GEV\" cti=\"KstGEVTL.cti\">"
                       "<Interface id=\"eth0\" name=\"Ethernet 0\"/></TransportLayer>\n"
                       "<TransportLayer id=\"KstU3VTL\" name=\"Kestra USB3 TL\" type=\"U3V\" cti=\"KstU3VTL.cti\">"
                       "<Interface id=\"usb0\" name=\"USB 0\"/></TransportLayer>\n"
                       "<TransportLayer id=\"KstCXPTL\" name=\"Kestra CXP TL\" type=\"CXP\" cti=\"KstCXPTL.cti\">"
                       "<Interface id=\"cxp0\" name=\"CXP 0\"/></TransportLayer>\n"
                       "</KstSimConfiguration>\n");
        }
        file.close();
        KstSim::UseConfigDir(config.toStdString());
        KstCPP::KstSystem::GetInstance().Startup();
    }

    ~SimCameras() { KstCPP::KstSystem::GetInstance().Shutdown(); }

    // Adds a camera and answers its extended ID (empty on failure).
    static QString add(const std::string& id, const SimModel& model, bool heldByOther = false,
                       const std::string& name = "Line Cam")
    {
        KstSim::CameraDescription description;
        description.id = id;
        description.modelXml = model.xml();
        description.serial = "SN-" + id;
        description.name = name;
        description.heldByOtherApplication = heldByOther;
        if (!KstSim::AddCamera(description))
            return QString();
        return extendedId(id);
    }

    static QString extendedId(const std::string& id)
    {
        KstCPP::CameraPtr camera;
        std::string extended;
        if (KstCPP::KstSystem::GetInstance().GetCameraByID(id.c_str(), camera) != 0 ||
            camera->GetID(extended, true) != 0)
            return QString();
        return QString::fromStdString(extended);
    }

    static KstCPP::CameraPtr camera(const std::string& id)
    {
        KstCPP::CameraPtr camera;
        KstCPP::KstSystem::GetInstance().GetCameraByID(id.c_str(), camera);
        return camera;
    }

    static QStringList log(const std::string& id, const QString& prefix = QString())
    {
        QStringList out;
        for (const std::string& line : KstSim::OperationLog(id)) {
            const QString text = QString::fromStdString(line);
            if (text.startsWith(prefix))
                out << text;
        }
        return out;
    }

    QTemporaryDir dir;
};

// The camera system with the controller and manager that open cameras, as the tool window has them.
struct SimSession
{
    SimCameras sim;
    std::shared_ptr<ApiController> controller = std::make_shared<ApiController>();
    RVCameraManager manager{controller};
};
