// One "program start" against the settings store, so tests can restart it in a new process.
// Commands: set <group> <key> <value> | get <group> <key> | deffgroups |
//           copy <file> <name>: the file's contents over the settings file <name>, as an edit
//           while the program runs |
//           remove <name>: the settings file <name> removed while the program runs |
//           pipe <name>: the settings file <name> replaced by a pipe (with a writer that keeps
//           opening it) while the program runs; it stays until the program has ended |
//           socket <name>: the settings file <name> replaced by a socket while the program runs |
//           mode <octal> <name>: the settings file <name> given these permissions while the
//           program runs |
//           deffget <group> <key>: a value of the DefMatch table, its list joined by "," |
//           restore: what a camera binding of the defect pixel assistant asks the store first,
//           "written again" or "kept" |
//           mkdir <name> | rmdir <name>: a folder in the place of the settings file <name>, or
//           that folder removed, while the program runs |
//           bom <name>: a UTF-8 byte order mark put before the settings file <name> while the
//           program runs |
//           fsize <bytes>: no file grows beyond <bytes> from then on, as on a full disk |
//           limit <bytes>: the same, but a write beyond it ends the probe (SIGXFSZ), as it
//           would end a program |
//           env <name> <value>: the environment variable set from then on |
//           wait <file>: goes on once the file exists, handling events meanwhile (as a program
//           that runs on); pause <file>: the same without handling events |
//           serve: runs the event loop until SIGINT, SIGTERM or SIGHUP ends it, as in an
//           assistant, whose handlers the probe has from its start
#include "../../WaitBound.h"
#include "../../assistants/FileSizeLimit.h"
#include "../../assistants/PipeInFolder.h"
#include "EndOnSignal.h"
#include "LocalNodes.h"
#include "rvsettings.h"
#include "rvsettingsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>
#include <QThread>

#include <memory>

#include <sys/resource.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const EndOnSignal ending;
    QTextStream out(stdout);
    RVKSettings* settings = RVKSettings::getInstance();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + "/Corvane Technologies/RURuvor/";
    const QStringList args = app.arguments().mid(1);
    std::unique_ptr<FileSizeLimit> limit;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "set" && i + 3 < args.size()) {
            settings->Set(args[i + 1], args[i + 2], args[i + 3]);
            i += 3;
        } else if (args[i] == "get" && i + 2 < args.size()) {
            const QVariant v = settings->Get(args[i + 1], args[i + 2], QVariant());
            // At once: a test may wait for it while the probe runs on.
            out << (v.isValid() ? v.toString() : QStringLiteral("<absent>")) << Qt::endl;
            i += 2;
        } else if (args[i] == "copy" && i + 2 < args.size()) {
            const QString target = folder + args[i + 2];
            QFile::remove(target);
            if (!QFile::copy(args[i + 1], target))
                return 3;
            i += 2;
        } else if (args[i] == "remove" && i + 1 < args.size()) {
            if (!QFile::remove(folder + args[++i]))
                return 3;
        } else if (args[i] == "pipe" && i + 1 < args.size()) {
            const QString target = folder + args[++i];
            QFile::remove(target);
            PipeInFolder pipe(target);
            if (!pipe.made)
                return 3;
            pipe.keepUntilExit();
        } else if (args[i] == "socket" && i + 1 < args.size()) {
            const QString target = folder + args[++i];
            QFile::remove(target);
            if (!LocalNodes::make("socket", target))
                return 3;
        } else if (args[i] == "mode" && i + 2 < args.size()) {
            bool octal = false;
            const mode_t mode = mode_t(args[i + 1].toUInt(&octal, 8) & 0777u);
            if (!octal || ::chmod(QFile::encodeName(folder + args[i + 2]).constData(), mode) != 0)
                return 3;
            i += 2;
        } else if (args[i] == "mkdir" && i + 1 < args.size()) {
            if (!QDir().mkdir(folder + args[++i]))
                return 3;
        } else if (args[i] == "rmdir" && i + 1 < args.size()) {
            if (!QDir().rmdir(folder + args[++i]))
                return 3;
        } else if (args[i] == "bom" && i + 1 < args.size()) {
            QFile file(folder + args[++i]);
            if (!file.open(QIODevice::ReadOnly))
                return 3;
            const QByteArray contents = file.readAll();
            file.close();
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write("\xef\xbb\xbf" + contents) < 0)
                return 3;
        } else if (args[i] == "fsize" && i + 1 < args.size()) {
            // Lasts until the process ends.
            limit = std::make_unique<FileSizeLimit>(rlim_t(args[++i].toULongLong()));
            if (!limit->active)
                return 3;
        } else if (args[i] == "limit" && i + 1 < args.size()) {
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = rlim_t(args[++i].toULongLong());
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 3;
        } else if ((args[i] == "wait" || args[i] == "pause") && i + 1 < args.size()) {
            const bool events = args[i] == "wait";
            const QString file = args[++i];
            QElapsedTimer waited;
            waited.start();
            while (!QFileInfo::exists(file)) {
                if (waited.elapsed() > WaitBound::kMs)
                    return 4;
                if (events)
                    app.processEvents();
                QThread::msleep(10);
            }
        } else if (args[i] == "serve") {
            if (!ending.active())
                return 3;
            app.exec();
        } else if (args[i] == "env" && i + 2 < args.size()) {
            qputenv(args[i + 1].toLocal8Bit().constData(), args[i + 2].toLocal8Bit());
            i += 2;
        } else if (args[i] == "restore") {
            out << (settings->RestoreDeffMatchIfMissing() ? "written again" : "kept") << "\n";
        } else if (args[i] == "deffget" && i + 2 < args.size()) {
            const QVariant v = settings->deffMatch->value(args[i + 1] + "/" + args[i + 2]);
            out << (v.type() == QVariant::StringList ? v.toStringList().join(",") : v.toString()) << Qt::endl;
            i += 2;
        } else if (args[i] == "deffgroups") {
            RVKSettingsFile::reread(*settings->deffMatch);
            const QStringList groups = settings->deffMatch->childGroups();
            for (const QString& g : groups) {
                settings->deffMatch->beginGroup(g);
                out << g << ":" << settings->deffMatch->childKeys().join(",") << "\n";
                settings->deffMatch->endGroup();
            }
        } else {
            return 2;
        }
    }
    return 0;
}
