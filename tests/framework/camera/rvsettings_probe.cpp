// One "program start" against the settings store, so tests can restart it in a new process.
// Commands: set <group> <key> <value> | get <group> <key> | deffgroups |
//           copy <file> <name>: the file's contents over the settings file <name>, as an edit
//           while the program runs
#include "rvsettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    RVKSettings* settings = RVKSettings::getInstance();
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "set" && i + 3 < args.size()) {
            settings->Set(args[i + 1], args[i + 2], args[i + 3]);
            i += 3;
        } else if (args[i] == "get" && i + 2 < args.size()) {
            const QVariant v = settings->Get(args[i + 1], args[i + 2], QVariant());
            out << (v.isValid() ? v.toString() : QStringLiteral("<absent>")) << "\n";
            i += 2;
        } else if (args[i] == "copy" && i + 2 < args.size()) {
            const QString target = QFileInfo(settings->deffMatch->fileName()).absolutePath() + "/" + args[i + 2];
            QFile::remove(target);
            if (!QFile::copy(args[i + 1], target))
                return 3;
            i += 2;
        } else if (args[i] == "deffgroups") {
            settings->deffMatch->sync();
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
