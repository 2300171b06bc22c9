#include "../../WaitBound.h"
#include "../../assistants/PipeInFolder.h"
#include "LocalNodes.h"
#include "LockFixture.h"
#include "rvsettingsfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

// Each test gets its own HOME; every "start" of the store runs in a fresh helper process.
class TestRVKSettings : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<QTemporaryDir> root;

    QString home() const { return root->path() + "/home"; }
    QString docDir() const { return home() + "/Documents/RURuvor"; }
    QString configDir() const { return root->path() + "/config/Corvane Technologies/RURuvor"; }
    QString ini(const char* name) const { return configDir() + "/" + name; }

    // Waits for the probe however long it takes on a busy machine: a hang is left to ctest's
    // timeout. A probe that did not end well answers how it ended, and its standard error is
    // logged in full (a sanitizer's report, for one).
    QStringList start(const QStringList& commands = {}, const QStringList& wrapper = {})
    {
        QProcess p;
        launch(p, commands, wrapper);
        const bool finished = p.waitForFinished(-1);
        const QString errors = QString::fromUtf8(p.readAllStandardError());
        warnings = errors.split('\n', Qt::SkipEmptyParts);
        if (finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        const QString how = !finished ? QStringLiteral("did not run: %1").arg(p.errorString())
            : p.exitStatus() == QProcess::CrashExit ? QStringLiteral("killed by signal %1").arg(p.exitCode())
                                                    : QStringLiteral("exit status %1").arg(p.exitCode());
        qWarning().noquote() << "rvsettings_probe" << commands.join(' ') << "-" << how
                             << "- standard error:\n" + errors;
        return {QStringLiteral("<probe %1>").arg(how)};
    }

    // Starts the probe in this test's HOME; through `wrapper`, a command that runs its arguments;
    // with `config`, a configuration folder of its own.
    void launch(QProcess& p, const QStringList& commands, const QStringList& wrapper = {},
                const QString& config = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home());
        env.insert("XDG_CONFIG_HOME", config.isEmpty() ? root->path() + "/config" : config);
        // Under AddressSanitizer: the probe loads no plugin whose leaks need whole allocation
        // stacks to be told apart, and QSettings allocates for each escaped character of a large
        // file, each allocation unwound in full at a cost of seconds per start.
        if (env.contains("ASAN_OPTIONS"))
            env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":fast_unwind_on_malloc=1");
        p.setProcessEnvironment(env);
        if (wrapper.isEmpty())
            p.start(ROVIK_SETTINGS_PROBE, commands);
        else
            p.start(wrapper.first(), wrapper.mid(1) + QStringList{ROVIK_SETTINGS_PROBE} + commands);
    }

    // The probe's lines on standard error at its last start.
    QStringList warnings;

    void writeFile(const QString& path, const QByteArray& contents)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }

    QVariant stored(const char* key)
    {
        QSettings s(ini("RuRuvor.ini"), QSettings::IniFormat);
        // Every section read: looked up alone, a key may be sought in another section only.
        s.allKeys();
        return s.value(QString("Directory/") + key);
    }

    // Every key QSettings reads from `contents` in the store's encoding, with its value. A new
    // name each time: QSettings keeps what it read of a name it has seen.
    QVariantMap readByQSettings(const QByteArray& contents)
    {
        static int serial = 0;
        const QString path = root->path() + QString("/read-%1.ini").arg(++serial);
        writeFile(path, contents);
        QSettings settings(path, QSettings::IniFormat);
        settings.setIniCodec(RVKSettingsFile::codec());
        QVariantMap values;
        for (const QString& key : settings.allKeys())
            values.insert(key, settings.value(key));
        return values;
    }

    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The warning for a settings file that the store is to write but cannot, and why. The DefMatch
    // table is tried again at each binding.
    static QString unwritable(const QString& path, const QString& why = "Permission denied")
    {
        const QString fate = path.endsWith("/deffmatch.ini")
            ? "its defaults are used until a camera opened later can write it"
            : "changes to it last only until the program ends";
        return QString("Settings file %1 cannot be written (%2); %3.").arg(QDir::toNativeSeparators(path), why, fate);
    }

    // "RuRuvor.ini" with all the store's keys, which no start writes, and the user's `note`,
    // padded to `size` bytes.
    QByteArray noteFile(const QByteArray& note, int size = 0)
    {
        QByteArray contents = mainFile("note=" + note + "\n", true).replace("@R", docDir().toUtf8());
        if (size > contents.size())
            contents += "padding=" + QByteArray(size - contents.size() - 9, 'p') + "\n";
        return contents;
    }

    // "RuRuvor.ini" with a remembered folder, "@R" in its place, and `user` after it; with
    // `storeKeys` it holds all of the store's keys, the file access assistant's folder `access`.
    static QByteArray mainFile(const QByteArray& user, bool storeKeys = false, const QByteArray& access = "/")
    {
        QByteArray contents = "[Directory]\nSaveImageDir=@R\n";
        if (storeKeys)
            contents += "SettingsFileDir=@R\nSPSettingsFileDir=@R\nPDCSettingsFileDir=@R\nSHCSettingsFileDir=@R\n"
                        "fileAccessFileDir=" + access + "\n[MainWindow]\nHeight=600\nOffsetX=0\nOffsetY=0\n"
                        "Width=800\n";
        return contents + "[User]\n" + user;
    }

private slots:
    void init()
    {
        root.reset(new QTemporaryDir);
        QVERIFY(root->isValid());
        QVERIFY(QDir().mkpath(home() + "/Documents"));
    }

    void firstStartCreatesFoldersAndDefaultFiles_data()
    {
        QTest::addColumn<bool>("documentsExists");
        QTest::newRow("home with Documents") << true;
        // Every level is made, so the file dialogs still start in the suite's folders.
        QTest::newRow("home without Documents") << false;
    }

    void firstStartCreatesFoldersAndDefaultFiles()
    {
        QFETCH(bool, documentsExists);
        if (!documentsExists)
            QVERIFY(QDir(home() + "/Documents").removeRecursively());
        QVERIFY(!QDir(root->path() + "/config").exists());
        QCOMPARE(start(), QStringList());

        for (const char* sub : {"", "/images", "/logs", "/ShadingCorr", "/DefectPixelCorr", "/FileAccess"})
            QVERIFY2(QDir(docDir() + sub).exists(), sub);

        QSettings main(ini("RuRuvor.ini"), QSettings::IniFormat);
        QCOMPARE(main.allKeys().size(), 10);
        QCOMPARE(main.value("MainWindow/OffsetX").toString(), QString("0"));
        QCOMPARE(main.value("MainWindow/OffsetY").toString(), QString("0"));
        QCOMPARE(main.value("MainWindow/Width").toString(), QString("800"));
        QCOMPARE(main.value("MainWindow/Height").toString(), QString("600"));
        for (const char* key : {"SaveImageDir", "SettingsFileDir", "SPSettingsFileDir", "PDCSettingsFileDir",
                                "SHCSettingsFileDir", "fileAccessFileDir"})
            QCOMPARE(main.value(QString("Directory/") + key).toString(), docDir());
    }

    void colourCheckerProfiles()
    {
        start();
        QSettings cc(ini("ccprofiles.ini"), QSettings::IniFormat);
        QCOMPARE(cc.childGroups(), QStringList({"Profile SRGB", "Profile SRGB Weighted"}));
        QCOMPARE(cc.allKeys().size(), 48);
        int heavy = 0;
        for (int i = 0; i < 24; ++i) {
            const QString key = QString::asprintf("%02d", i);
            const QStringList plain = cc.value("Profile SRGB/" + key).toStringList();
            const QStringList weighted = cc.value("Profile SRGB Weighted/" + key).toStringList();
            QCOMPARE(plain.size(), 2);
            QCOMPARE(plain[1], QString("1"));
            QCOMPARE(weighted[0], plain[0]);
            QVERIFY(QRegularExpression("^#[0-9a-f]{6}$").match(plain[0]).hasMatch());
            if (weighted[1].toDouble() > 1)
                ++heavy;
        }
        QCOMPARE(heavy, 3);
        QCOMPARE(cc.value("Profile SRGB/00").toStringList(), QStringList({"#745143", "1"}));
        QCOMPARE(cc.value("Profile SRGB Weighted/15").toStringList(), QStringList({"#eec614", "1.033"}));
        QCOMPARE(cc.value("Profile SRGB Weighted/23").toStringList(), QStringList({"#313133", "0.06659"}));
    }

    void defMatchTable()
    {
        // Visible in the same run after a sync, and on disk afterwards.
        const QStringList listed = start({"deffgroups"});
        QCOMPARE(listed.size(), 34);
        QCOMPARE(listed.first(), QString("DefMatch00:a,b,c,d,e,f"));
        QCOMPARE(listed.last(), QString("DefMatch33:a,b,c,d,e,f"));

        QSettings dm(ini("deffmatch.ini"), QSettings::IniFormat);
        const QStringList groups = dm.childGroups();
        QCOMPARE(groups.size(), 34);
        const QStringList anything{"-1", "-1", "-1", "-1", "-1"};
        for (const QString& g : groups) {
            dm.beginGroup(g);
            QCOMPARE(dm.childKeys().size(), 6);
            QCOMPARE(dm.value("a").toStringList(), anything);
            QCOMPARE(dm.value("e").toStringList(), anything);
            QCOMPARE(dm.value("c").toStringList().value(2), QString("1"));
            for (const char* line : {"b", "c", "d"}) {
                const QStringList row = dm.value(line).toStringList();
                QCOMPARE(row.size(), 5);
                for (const QString& cell : row)
                    QVERIFY(cell == "-1" || cell == "0" || cell == "1");
            }
            const int type = dm.value("f").toInt();
            QVERIFY(type >= 101 && type <= 113);
            dm.endGroup();
        }
        QCOMPARE(dm.value("DefMatch13/b").toStringList(), QStringList({"-1", "-1", "1", "0", "-1"}));
        QCOMPARE(dm.value("DefMatch13/f").toString(), QString("106"));
        QCOMPARE(dm.value("DefMatch31/c").toStringList(), QStringList({"0", "1", "1", "1", "1"}));
        QCOMPARE(dm.value("DefMatch31/f").toString(), QString("109"));
    }

    void restartResetsUnusableFolders()
    {
        start();
        const QString gone = root->path() + "/gone";
        const QString kept = root->path() + "/kept";
        QVERIFY(QDir().mkpath(kept));
        {
            QSettings s(ini("RuRuvor.ini"), QSettings::IniFormat);
            s.setValue("Directory/SaveImageDir", gone);
            s.setValue("Directory/SettingsFileDir", kept);
            s.setValue("Directory/PDCSettingsFileDir", "");
            s.setValue("Directory/SHCSettingsFileDir", root->path() + "/ini-file-not-a-folder");
            s.remove("Directory/SPSettingsFileDir");
            s.setValue("Directory/fileAccessFileDir", gone);
        }
        QFile notAFolder(root->path() + "/ini-file-not-a-folder");
        QVERIFY(notAFolder.open(QIODevice::WriteOnly));
        notAFolder.close();

        start();
        QCOMPARE(stored("SaveImageDir").toString(), docDir());
        QCOMPARE(stored("SettingsFileDir").toString(), kept);
        QCOMPARE(stored("SPSettingsFileDir").toString(), docDir());
        QCOMPARE(stored("PDCSettingsFileDir").toString(), docDir() + "/DefectPixelCorr");
        QCOMPARE(stored("SHCSettingsFileDir").toString(), docDir() + "/ShadingCorr");
        QCOMPARE(stored("fileAccessFileDir").toString(), gone);
        QCOMPARE(QDir(kept).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }

    void restartResetsReadOnlyFolder()
    {
        if (geteuid() == 0)
            QSKIP("root may write into read-only folders");
        start();
        const QString readOnly = root->path() + "/readonly";
        QVERIFY(QDir().mkpath(readOnly));
        QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
        {
            QSettings s(ini("RuRuvor.ini"), QSettings::IniFormat);
            s.setValue("Directory/SHCSettingsFileDir", readOnly);
        }
        start();
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(stored("SHCSettingsFileDir").toString(), docDir() + "/ShadingCorr");
    }

    void setComesBackFromGetAfterRestart()
    {
        const QString images = root->path() + "/my images";
        const QString transfers = root->path() + "/gone-since";
        QVERIFY(QDir().mkpath(images));
        QCOMPARE(start({"set", "Directory", "SaveImageDir", images, "set", "Directory", "fileAccessFileDir",
                        transfers, "get", "Directory", "SaveImageDir"}),
                 QStringList({images}));
        QCOMPARE(start({"get", "Directory", "SaveImageDir", "get", "Directory", "fileAccessFileDir", "get",
                        "Directory", "SHCSettingsFileDir", "get", "Directory", "NeverStored"}),
                 QStringList({images, transfers, docDir(), "<absent>"}));
    }

    void usersEmptyTxtSurvivesTheProbe()
    {
        start();
        const QString folder = root->path() + "/with-user-file";
        QVERIFY(QDir().mkpath(folder));
        QFile user(folder + "/Empty.txt");
        QVERIFY(user.open(QIODevice::WriteOnly));
        user.write("calibration notes");
        user.close();
        {
            QSettings s(ini("RuRuvor.ini"), QSettings::IniFormat);
            s.setValue("Directory/SaveImageDir", folder);
        }
        start();
        QCOMPARE(stored("SaveImageDir").toString(), folder);
        QCOMPARE(readAll(folder + "/Empty.txt"), QByteArray("calibration notes"));
        QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList({"Empty.txt"}));
    }

    void unusableFileIsResetToDefaults_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        // A list claiming 2^31 items: QSettings would throw std::bad_alloc while decoding it.
        const QByteArray hugeList = "a=@Variant(\\0\\0\\0\\t\\x7f\\0\\0\\0)\n";
        QTest::newRow("RuRuvor.ini") << "RuRuvor.ini" << "[Directory]\n" + hugeList;
        QTest::newRow("deffmatch.ini") << "deffmatch.ini" << "[DefMatch00]\nf=111\n" + hugeList;
        QTest::newRow("ccprofiles.ini") << "ccprofiles.ini" << "[Profile SRGB]\n" + hugeList;
        QTest::newRow("byte array") << "deffmatch.ini" << QByteArray("[DefMatch00]\na=-1, @ByteArray(1)\n");
        QTest::newRow("too large") << "RuRuvor.ini"
                                   << QByteArray(int(RVKSettingsFile::kMaxSize), ';') + "\n";
        // A user's remembered folder among 20000 keys of their own: some 2 MB.
        QByteArray many = "[Directory]\nSaveImageDir=/data/line-scan/images\n[Mine]\n";
        for (int i = 0; i < 20000; ++i)
            many += "key" + QByteArray::number(i) + "=" + QByteArray(90, 'v') + "\n";
        QTest::newRow("a remembered folder among 20000 keys") << "RuRuvor.ini" << many;
    }

    // The file's defaults replace it at the next start, with one warning naming it and where
    // the old file is kept; the start reads the table and the folders as usual. A later reset
    // keeps its file beside the earlier one.
    void unusableFileIsResetToDefaults()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        start();
        const QString path = ini(qPrintable(name));
        const QByteArray defaults = readAll(path);
        const QByteArray again = contents + "; again\n";
        const QStringList kept = {path + ".unusable", path + ".unusable-2"};
        for (const QByteArray& spoiled : {contents, again}) {
            writeFile(path, spoiled);
            const QStringList out = start({"deffgroups", "get", "Directory", "SaveImageDir"});
            QCOMPARE(out.size(), 35);
            QCOMPARE(out.last(), docDir());
            QCOMPARE(readAll(path), defaults);
            const QString keptAs = kept.at(spoiled == contents ? 0 : 1);
            const QString said = QString("Settings file %1 has no usable contents; it is reset to its "
                                         "defaults. The old file is kept as %2.")
                                     .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(keptAs));
            QCOMPARE(warnings, QStringList({said}));
        }
        QCOMPARE(readAll(kept.at(0)), contents);
        QCOMPARE(readAll(kept.at(1)), again);

        QCOMPARE(start(), QStringList());
        QCOMPARE(warnings, QStringList());
    }

    // A name already taken is never written over, not even by a link that leads nowhere yet.
    void keptFilesTakeFreeNamesOnly()
    {
        start();
        const QString path = ini("ccprofiles.ini");
        writeFile(path + ".unusable", "the user's own");
        QVERIFY(QFile::link(root->path() + "/nothing-yet", path + ".unusable-2"));
        const QByteArray spoiled = "[Profile SRGB]\n00=@Rect(1 2 3 4)\n";
        writeFile(path, spoiled);
        start();
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().endsWith(QDir::toNativeSeparators(path + ".unusable-3.")),
                 qPrintable(warnings.first()));
        QCOMPARE(readAll(path + ".unusable"), QByteArray("the user's own"));
        QVERIFY(!QFileInfo::exists(root->path() + "/nothing-yet"));
        QCOMPARE(readAll(path + ".unusable-3"), spoiled);
    }

    // In a settings folder that takes no new names the file is not reset: nothing the user had
    // is lost, and the defaults are used from memory.
    void aFileThatCannotBeKeptAsideIsLeftAlone()
    {
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        start();
        const QString path = ini("RuRuvor.ini");
        const QByteArray spoiled = "[Directory]\nSaveImageDir=@Rect(1 2 3 4)\n";
        writeFile(path, spoiled);
        QVERIFY(QFile::setPermissions(configDir(), QFile::ReadOwner | QFile::ExeOwner));
        const auto writable = qScopeGuard([this] {
            QFile::setPermissions(configDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        QCOMPARE(start({"get", "Directory", "SaveImageDir"}), QStringList({docDir()}));
        const QString said = QString("Settings file %1 has no usable contents and cannot be kept aside; it is "
                                     "left as it is and the defaults are used.")
                                 .arg(QDir::toNativeSeparators(path));
        QCOMPARE(warnings, QStringList({said}));
        QCOMPARE(readAll(path), spoiled);
        QCOMPARE(QDir(configDir()).entryList(QDir::Files).size(), 3);
    }

    // Edited into an unusable file while the program runs: the next Set resets it first, so
    // that the write-back (here at exit) never decodes it.
    void fileSpoiledWhileRunningIsResetBeforeSet()
    {
        const QString images = root->path() + "/images";
        QVERIFY(QDir().mkpath(images));
        const QString spoiled = root->path() + "/spoiled.ini";
        writeFile(spoiled, "[Directory]\nSaveImageDir=" + images.toUtf8()
                               + "\nb=@Variant(\\0\\0\\0\\t\\x7f\\0\\0\\0)\n");
        QCOMPARE(start({"copy", spoiled, "RuRuvor.ini", "set", "Directory", "fileAccessFileDir", images, "get",
                        "Directory", "SaveImageDir"}),
                 QStringList({docDir()}));
        QCOMPARE(warnings.size(), 1);
        QCOMPARE(stored("fileAccessFileDir").toString(), images);
        QCOMPARE(stored("SaveImageDir").toString(), docDir());
        QVERIFY(!readAll(ini("RuRuvor.ini")).contains("@Variant"));
        QCOMPARE(readAll(ini("RuRuvor.ini.unusable")), readAll(spoiled));
    }

    void theDefMatchTableIsWrittenAgainOnlyWhenItWentMissing_data()
    {
        // Whether an earlier start wrote the files, what this start does, what it answers.
        QTest::addColumn<bool>("earlier");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QStringList>("answers");
        QTest::newRow("first start") << false << QStringList{"restore"} << QStringList{"kept"};
        QTest::newRow("file of an earlier start") << true << QStringList{"restore"} << QStringList{"kept"};
        QTest::newRow("removed after this start wrote it")
            << false << QStringList{"restore", "remove", "deffmatch.ini", "restore"}
            << QStringList{"kept", "written again"};
        QTest::newRow("removed after an earlier start wrote it")
            << true << QStringList{"remove", "deffmatch.ini", "restore", "restore"}
            << QStringList{"written again", "kept"};
    }

    // The defaults of a first start count as written, not as a table that went missing.
    void theDefMatchTableIsWrittenAgainOnlyWhenItWentMissing()
    {
        QFETCH(bool, earlier);
        QFETCH(QStringList, commands);
        QFETCH(QStringList, answers);
        if (earlier)
            start();
        QCOMPARE(start(commands), answers);
        QCOMPARE(warnings, QStringList());
        QCOMPARE(QSettings(ini("deffmatch.ini"), QSettings::IniFormat).childGroups().size(), 34);
    }

    void aSettingsFileThatCannotBeUsedIsLeftAlone_data()
    {
        // The file, what it is ("pipe", "socket", or the permissions of a regular file), and
        // whether it was so before the start or became so while the program ran.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("atStart");
        for (const char* kind : {"pipe", "socket", "000", "200"}) {
            for (const char* name : {"RuRuvor.ini", "ccprofiles.ini", "deffmatch.ini"})
                QTest::newRow(qPrintable(QString("%1 %2 at start").arg(name, kind)))
                    << QString(name) << kind << true;
            // Read again while running: before a Set, and when a camera is bound for the table.
            for (const char* name : {"RuRuvor.ini", "deffmatch.ini"})
                QTest::newRow(qPrintable(QString("%1 %2 while running").arg(name, kind)))
                    << QString(name) << kind << false;
        }
    }

    // Neither read (a pipe would keep the program waiting; an unreadable file reads as empty)
    // nor saved over: the defaults are used from memory, with one warning line naming the file.
    void aSettingsFileThatCannotBeUsedIsLeftAlone()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, atStart);
        const bool node = kind == "pipe" || kind == "socket";
        if (!node && geteuid() == 0)
            QSKIP("root reads every file");
        const QString path = ini(qPrintable(name));
        const QString remembered = root->path() + "/remembered";
        QVERIFY(QDir().mkpath(remembered));
        QCOMPARE(start({"set", "Directory", "SaveImageDir", remembered}), QStringList());
        const QByteArray before = readAll(path);
        std::unique_ptr<PipeInFolder> pipe;
        if (atStart) {
            if (node)
                QVERIFY(QFile::remove(path));
            if (kind == "pipe") {
                pipe = std::make_unique<PipeInFolder>(path);
                QVERIFY(pipe->made);
            } else if (kind == "socket") {
                LOCAL_NODE_OR_SKIP("socket", path);
            } else {
                QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(kind.toUInt(nullptr, 8))) == 0);
            }
        }
        // While running: after a camera was bound once, as the program then reads it again.
        QStringList commands{"restore"};
        if (!atStart)
            commands << (node ? QStringList{kind, name} : QStringList{"mode", kind, name}) << "restore";
        commands << "deffgroups"
                 << "set" << "Directory" << "fileAccessFileDir" << root->path()
                 << "get" << "Directory" << "SaveImageDir"
                 << "get" << "Directory" << "fileAccessFileDir";
        const QStringList out = start(commands);
        const int binds = atStart ? 1 : 2;
        QCOMPARE(out.size(), binds + 34 + 2);
        QCOMPARE(out.mid(0, binds), (atStart ? QStringList{"kept"} : QStringList{"kept", "kept"}));
        QCOMPARE(out.at(binds), QString("DefMatch00:a,b,c,d,e,f"));
        QCOMPARE(out.at(binds + 33), QString("DefMatch33:a,b,c,d,e,f"));
        // A RuRuvor.ini that cannot be used gives the default folder.
        QCOMPARE(out.mid(binds + 34),
                 QStringList({name == "RuRuvor.ini" ? docDir() : remembered, root->path()}));
        const QString why = node ? "is not a regular file" : "cannot be read (Permission denied)";
        const QString said = QString("Settings file %1 %2; it is left as it is and the defaults are used.")
                                 .arg(QDir::toNativeSeparators(path), why);
        QCOMPARE(warnings, QStringList({said}));
        if (kind == "pipe") {
            QVERIFY(PipeInFolder::isPipe(path));
        } else if (kind == "socket") {
            QCOMPARE(LocalNodes::type(path), mode_t(S_IFSOCK));
        } else {
            struct stat status;
            QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
            QCOMPARE(mode_t(status.st_mode & 0777), mode_t(kind.toUInt(nullptr, 8)));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
            QCOMPARE(readAll(path), before);
        }
        for (const char* other : {"RuRuvor.ini", "ccprofiles.ini", "deffmatch.ini"}) {
            if (name != other)
                QVERIFY2(QFileInfo(ini(other)).isFile() && QFileInfo(ini(other)).size() > 0, other);
        }
        QCOMPARE(QDir(configDir()).entryList(QDir::Files | QDir::System).size(), 3);
    }

    void whatTheStoreWritesItReadsBack_data()
    {
        // "RuRuvor.ini" as the user leaves it, padded to a size (0: as it is), and whether the
        // store's write would take it over the size bound.
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("tooLarge");
        QTest::newRow("NUL byte") << mainFile(QByteArray("note=a") + '\0' + "b\n") << 0 << false;
        QTest::newRow("escaped NUL in a list") << mainFile("note=a\\0b, \\x0\n") << 0 << false;
        QTest::newRow("control characters and a byte order mark")
            << mainFile("note=\x01\x7f\xef\xbb\xbf@@x\n\"quoted\x1f\"=\"\x02, 3\"\n") << 0 << false;
        QTest::newRow("bytes that are no UTF-8") << mainFile("note=\xff\xfe\xc3(\n") << 0 << false;
        QByteArray random;
        QRandomGenerator generator(40);
        for (int i = 0; i < 4096; ++i)
            random += char(generator.bounded(256));
        QTest::newRow("4096 random bytes") << mainFile(random) << 0 << false;
        // The validation adds the store's missing keys: the file would outgrow the size bound. The
        // user's own lines stay as they are, control characters too.
        const int maxSize = int(RVKSettingsFile::kMaxSize);
        QTest::newRow("1 MiB without the store's keys") << mainFile("") << maxSize << true;
        QTest::newRow("1 MiB with control characters")
            << mainFile("note=" + QByteArray(20, '\x01') + "\n", true, "@R") << maxSize << false;
        // All the store's keys and 1 MiB: the Set of a longer folder takes it over.
        QTest::newRow("1 MiB, a longer folder set") << mainFile("", true) << maxSize << true;
        QTest::newRow("1 MiB less a folder") << mainFile("", true) << maxSize - 4096 << false;
    }

    // A file read at start is read at the next start after the store wrote it. One that the
    // store's write would take over the size bound stays as it is, with its keys, and says so at
    // each start that would write it; the change lasts for the run.
    void whatTheStoreWritesItReadsBack()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, size);
        QFETCH(bool, tooLarge);
        const QString remembered = root->path() + "/remembered";
        QVERIFY(QDir().mkpath(remembered));
        contents.replace("@R", remembered.toUtf8());
        if (size > 0)
            contents += "padding=" + QByteArray(size - contents.size() - 9, 'p') + "\n";
        QCOMPARE(contents.size() == size, size > 0);
        start();
        const QString path = ini("RuRuvor.ini");
        writeFile(path, contents);

        QCOMPARE(start({"set", "Directory", "fileAccessFileDir", root->path(), "get", "Directory", "SaveImageDir",
                        "get", "Directory", "fileAccessFileDir"}),
                 QStringList({remembered, root->path()}));
        const QStringList tooLargeSaid{unwritable(path, "it would grow over 1 MiB")};
        QCOMPARE(warnings, tooLarge ? tooLargeSaid : QStringList());
        QVERIFY(!QFileInfo::exists(path + ".unusable"));
        const QStringList out = start({"get", "Directory", "SaveImageDir", "get", "Directory", "fileAccessFileDir"});
        QVERIFY(QFileInfo(path).size() <= RVKSettingsFile::kMaxSize);
        if (!tooLarge) {
            QCOMPARE(out, QStringList({remembered, root->path()}));
            QCOMPARE(warnings, QStringList());
            return;
        }
        // Said again where this start's validation writes it: the store's keys are missing.
        QCOMPARE(warnings, contents.contains("SHCSettingsFileDir=") ? QStringList() : tooLargeSaid);
        QCOMPARE(readAll(path), contents);
        const QVariant access = readByQSettings(contents).value("Directory/fileAccessFileDir");
        QCOMPARE(out, QStringList({remembered, access.isValid() ? access.toString() : "<absent>"}));
    }

    void aSectionBesideDirectoryHidesNoFolder_data()
    {
        // A section after "[Directory]" whose name sorts between "Directory/" and the keys of
        // "[Directory]" as QSettings names them ("Directory/SaveImageDir").
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("[Directory\\Archive]") << QByteArray("[Directory\\Archive]");
        QTest::newRow("[Directory/Archive]") << QByteArray("[Directory/Archive]");
        QTest::newRow("[Directory%2F]") << QByteArray("[Directory%2F]");
        QTest::newRow("unclosed [Directory\\") << QByteArray("[Directory\\");
    }

    // Looked up alone, a key is sought only in the section whose name sorts just below it, which
    // each of these headers is. Every folder is found: the start resets only those the file
    // lacks, a Set keeps the others, and a start that finds them all leaves the file as it is.
    void aSectionBesideDirectoryHidesNoFolder()
    {
        QFETCH(QByteArray, header);
        const QString mine = home() + "/Documents/mine";
        QVERIFY(QDir().mkpath(mine));
        start();
        const QString path = ini("RuRuvor.ini");
        const QByteArray contents = "[Directory]\nSaveImageDir=" + mine.toUtf8() + "\n\n" + header + "\nLast=2024\n";
        writeFile(path, contents);
        QCOMPARE(start({"get", "Directory", "SaveImageDir", "set", "Directory", "fileAccessFileDir", mine}),
                 QStringList({mine}));
        QCOMPARE(warnings, QStringList());
        QVariantMap expected = readByQSettings(contents);
        expected.insert("Directory/fileAccessFileDir", mine);
        for (const char* key : {"SettingsFileDir", "SPSettingsFileDir"})
            expected.insert(QString("Directory/") + key, docDir());
        expected.insert("Directory/PDCSettingsFileDir", docDir() + "/DefectPixelCorr");
        expected.insert("Directory/SHCSettingsFileDir", docDir() + "/ShadingCorr");
        const QByteArray written = readAll(path);
        QCOMPARE(readByQSettings(written), expected);

        QCOMPARE(start({"get", "Directory", "SaveImageDir", "get", "Directory", "fileAccessFileDir"}),
                 QStringList({mine, mine}));
        QCOMPARE(warnings, QStringList());
        QCOMPARE(readAll(path), written);
    }

    void aChangeTheUsersLinesCannotTakeIsWrittenAnew_data()
    {
        // The last lines of "[Directory]", at the end of the file, after which a key the file
        // lacks would go, and whether the start's validation adds one (a remembered folder is
        // missing) before the Set.
        QTest::addColumn<QByteArray>("end");
        QTest::addColumn<bool>("atStart");
        const QByteArray quotes = "note=images of the 24\" screen\n";
        QTest::newRow("quotes open to the end") << quotes << false;
        QTest::newRow("quotes open to the end, a folder reset at start") << quotes << true;
        QTest::newRow("quotes open over the next section")
            << QByteArray("note=the 24\" screen\n\n[User]\nnote=mine\n") << false;
        QTest::newRow("an escape at the end without a line break") << QByteArray("note=C:\\") << false;
        QTest::newRow("an escaped line break before a comment") << QByteArray("note=x\\\r;") << false;
    }

    // QSettings would read the store's new line as part of the user's last one. The file is written
    // anew from every key QSettings reads of it, as QSettings writes a file: the change lands and
    // every other key reads as before, without a word and with nothing kept aside.
    void aChangeTheUsersLinesCannotTakeIsWrittenAnew()
    {
        QFETCH(QByteArray, end);
        QFETCH(bool, atStart);
        const QString remembered = root->path() + "/remembered";
        QVERIFY(QDir().mkpath(remembered));
        start();
        const QString path = ini("RuRuvor.ini");
        QByteArray contents = "; window\n[MainWindow]\nHeight=768\nOffsetX=5\nOffsetY=0\nWidth=1024\n\n[Directory]\n"
                              "SaveImageDir=@R\nSettingsFileDir=@R\nSPSettingsFileDir=@R\nPDCSettingsFileDir=@R\n";
        if (!atStart)
            contents += "SHCSettingsFileDir=@R\n";
        contents += end;
        contents.replace("@R", remembered.toUtf8());
        writeFile(path, contents);
        QVariantMap expected = readByQSettings(contents);
        expected.insert("Directory/fileAccessFileDir", root->path());
        if (atStart)
            expected.insert("Directory/SHCSettingsFileDir", docDir() + "/ShadingCorr");

        QCOMPARE(start({"set", "Directory", "fileAccessFileDir", root->path(), "get", "MainWindow", "Width"}),
                 QStringList({"1024"}));
        QCOMPARE(warnings, QStringList());
        QCOMPARE(readByQSettings(readAll(path)), expected);
        QCOMPARE(QDir(configDir()).entryList(QDir::Files | QDir::Hidden).filter("RuRuvor"), QStringList({"RuRuvor.ini"}));
        QCOMPARE(start({"get", "Directory", "SaveImageDir", "get", "Directory", "fileAccessFileDir"}),
                 QStringList({remembered, root->path()}));
        QCOMPARE(warnings, QStringList());
    }

    // Keys QSettings lists but that no program can look up by name cannot go into a file written
    // anew: the user's file is kept aside, as the one warning says, and the file holds every
    // other key and the change.
    void keysNoProgramCanReadByNameAreKeptAside()
    {
        start();
        const QString path = ini("RuRuvor.ini");
        QByteArray contents = "[Mine]\na\\\\b=1\n\\c=2\nd=3\n[Directory]\n";
        for (const char* key : {"SaveImageDir", "SettingsFileDir", "SPSettingsFileDir", "PDCSettingsFileDir",
                                "SHCSettingsFileDir"})
            contents += key + ("=" + docDir().toUtf8()) + "\n";
        contents += "note=the 24\" screen\n";
        writeFile(path, contents);
        QCOMPARE(start({"set", "Directory", "fileAccessFileDir", root->path()}), QStringList());
        QCOMPARE(warnings, QStringList({QString("Settings file %1 cannot take the change in its own lines; it is "
                                                "written anew without its keys \"Mine//c\", \"Mine/a//b\", which no "
                                                "program can read by name. The old file is kept as %2.")
                                            .arg(QDir::toNativeSeparators(path),
                                                 QDir::toNativeSeparators(path + ".unusable"))}));
        QCOMPARE(readAll(path + ".unusable"), contents);
        QVariantMap expected = readByQSettings(contents);
        expected.remove("Mine//c");
        expected.remove("Mine/a//b");
        expected.insert("Directory/fileAccessFileDir", root->path());
        QCOMPARE(readByQSettings(readAll(path)), expected);
    }

    void aFolderNameInUtf8IsRead_data()
    {
        // How the folder came into "RuRuvor.ini".
        QTest::addColumn<QString>("how");
        QTest::newRow("written by hand") << "hand";
        QTest::newRow("written by an earlier store, in escapes") << "escapes";
        QTest::newRow("set") << "set";
    }

    // Read as it was written, at this start and at the next, after the store wrote the file.
    void aFolderNameInUtf8IsRead()
    {
        QFETCH(QString, how);
        const QString folder = root->path() + QString::fromUtf8("/Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x98\x80");
        QVERIFY(QDir().mkpath(folder));
        start();
        const QString path = ini("RuRuvor.ini");
        if (how == "hand") {
            writeFile(path, "[Directory]\nSaveImageDir=" + folder.toUtf8() + "\n");
        } else if (how == "escapes") {
            QSettings earlier(path, QSettings::IniFormat);
            earlier.setValue("Directory/SaveImageDir", folder);
            earlier.sync();
            QVERIFY(readAll(path).contains("\\xf6\\xdf"));
        } else {
            start({"set", "Directory", "SaveImageDir", folder});
            QVERIFY(readAll(path).contains(QString::fromUtf8("Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac").toUtf8()));
        }
        for (int run = 0; run < 2; ++run) {
            QCOMPARE(start({"set", "Directory", "fileAccessFileDir", folder, "get", "Directory", "SaveImageDir"}),
                     QStringList({folder}));
            QCOMPARE(warnings, QStringList());
        }
    }

    void aSettingsFileThatCannotBeWrittenIsSaidOnce_data()
    {
        // What cannot be written: the permissions of "RuRuvor.ini" or of the settings folder,
        // given before the start or while the program runs, and the file removed before.
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<QString>("removed");
        // The files that the warnings name.
        QTest::addColumn<QStringList>("named");
        const QStringList main{"RuRuvor.ini"};
        QTest::newRow("read-only file") << "RuRuvor.ini" << "444" << true << "" << main;
        QTest::newRow("read-only file while running") << "RuRuvor.ini" << "444" << false << "" << main;
        // QSettings writes a new file beside the old one.
        QTest::newRow("read-only folder") << "folder" << "555" << true << "" << main;
        QTest::newRow("read-only folder while running") << "folder" << "555" << false << "" << main;
        QTest::newRow("read-only folder, file missing") << "folder" << "555" << true << "RuRuvor.ini" << main;
        QTest::newRow("read-only folder, DefMatch table missing")
            << "folder" << "555" << true << "deffmatch.ini" << QStringList{"RuRuvor.ini", "deffmatch.ini"};
    }

    // One warning line for each file, however many Sets follow; the values set are kept for the
    // run, and the file stays as it was.
    void aSettingsFileThatCannotBeWrittenIsSaidOnce()
    {
        QFETCH(QString, what);
        QFETCH(QString, mode);
        QFETCH(bool, atStart);
        QFETCH(QString, removed);
        QFETCH(QStringList, named);
        if (geteuid() == 0)
            QSKIP("root writes into read-only files and folders");
        const QString remembered = root->path() + "/remembered";
        QVERIFY(QDir().mkpath(remembered));
        QCOMPARE(start({"set", "Directory", "SaveImageDir", remembered}), QStringList());
        if (!removed.isEmpty())
            QVERIFY(QFile::remove(ini(qPrintable(removed))));
        const QByteArray before = readAll(ini("RuRuvor.ini"));
        const QString target = what == "folder" ? configDir() : ini("RuRuvor.ini");
        const auto writable = qScopeGuard([&] {
            QFile::setPermissions(configDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        QStringList commands;
        if (atStart)
            QVERIFY(::chmod(QFile::encodeName(target).constData(), mode_t(mode.toUInt(nullptr, 8))) == 0);
        else if (what == "folder")
            commands << "mode" << mode << ".";
        else
            commands << "mode" << mode << what;
        commands << "restore"
                 << "set" << "Directory" << "fileAccessFileDir" << root->path()
                 << "set" << "Directory" << "SaveImageDir" << root->path()
                 << "get" << "Directory" << "SaveImageDir";
        QCOMPARE(start(commands), QStringList({"kept", root->path()}));
        QStringList said;
        for (const QString& name : named)
            said << unwritable(ini(qPrintable(name)));
        QCOMPARE(warnings, said);
        QCOMPARE(readAll(ini("RuRuvor.ini")), before);
        QCOMPARE(stored("SaveImageDir").toString(), removed == "RuRuvor.ini" ? QString() : remembered);
    }

    void aDefMatchTableSpoiledWhileRunningIsKeptAside_data()
    {
        QTest::addColumn<bool>("earlier");
        QTest::addColumn<QByteArray>("contents");
        const QByteArray hugeList = "[DefMatch00]\nf=@Variant(\\0\\0\\0\\t\\x7f\\0\\0\\0)\n";
        // Before the first binding wrote the defaults of this start.
        QTest::newRow("a list claiming 2^31 items, first start") << false << hugeList;
        QTest::newRow("a list claiming 2^31 items") << true << hugeList;
        QTest::newRow("over 1 MiB")
            << true << "[DefMatch00]\n" + QByteArray(int(RVKSettingsFile::kMaxSize), ';') + "\n";
    }

    // Checked at the next binding as at start: kept aside before anything reads it, with one
    // warning, and the defaults in its place.
    void aDefMatchTableSpoiledWhileRunningIsKeptAside()
    {
        QFETCH(bool, earlier);
        QFETCH(QByteArray, contents);
        if (earlier)
            start();
        const QString spoiled = root->path() + "/spoiled.ini";
        writeFile(spoiled, contents);
        const QStringList out = start({"copy", spoiled, "deffmatch.ini", "restore", "deffgroups"});
        QCOMPARE(out.size(), 35);
        QCOMPARE(out.first(), QString("kept"));
        QCOMPARE(out.last(), QString("DefMatch33:a,b,c,d,e,f"));
        const QString path = ini("deffmatch.ini");
        QCOMPARE(warnings, QStringList({QString("Settings file %1 has no usable contents; it is reset to its "
                                                "defaults. The old file is kept as %2.")
                                            .arg(QDir::toNativeSeparators(path),
                                                 QDir::toNativeSeparators(path + ".unusable"))}));
        QCOMPARE(readAll(path + ".unusable"), contents);
        QCOMPARE(QSettings(path, QSettings::IniFormat).childGroups().size(), 34);
    }

    void existingFilesAreNeverCompleted()
    {
        QVERIFY(QDir().mkpath(configDir()));
        const QByteArray deff = "[DefMatch00]\nf=111\n\n[DefMatch05]\nf=112\n";
        const QByteArray cc = "[Profile SRGB]\n00=#000000, 1\n";
        for (auto file : {std::make_pair("deffmatch.ini", deff), std::make_pair("ccprofiles.ini", cc)}) {
            QFile f(ini(file.first));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file.second);
        }
        QCOMPARE(start({"deffgroups"}), QStringList({"DefMatch00:f", "DefMatch05:f"}));
        QCOMPARE(readAll(ini("deffmatch.ini")), deff);
        QCOMPARE(readAll(ini("ccprofiles.ini")), cc);
        QVERIFY(QFile::exists(ini("RuRuvor.ini")));
    }

    // Files kept in memory keep their own keys: the DefMatch table is not mixed with the folders.
    void filesKeptInMemoryKeepTheirOwnKeys()
    {
        QVERIFY(QDir().mkpath(configDir()));
        for (const char* name : {"RuRuvor.ini.lock", "ccprofiles.ini.lock", "deffmatch.ini.lock"})
            QVERIFY(QDir().mkdir(ini(name)));
        const QStringList groups = start({"deffgroups"});
        QCOMPARE(groups.size(), 34);
        for (const QString& group : groups)
            QVERIFY2(group.startsWith("DefMatch") && group.endsWith(":a,b,c,d,e,f"), qPrintable(group));
        QCOMPARE(start({"get", "Directory", "SaveImageDir", "get", "DefMatch00", "f"}), QStringList({docDir(), "<absent>"}));
    }

    void aLockThatCannotBeTakenLeavesTheFileUnwritten_data()
    {
        // The file, its lock (LockFixture's kinds, or "file size limit": none, and the probe may
        // write no file larger than 32 bytes), and whether the store writes the file at start (it
        // is missing) or while running (a Set, or a binding after the table was removed).
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("lock");
        QTest::addColumn<bool>("running");
        // Why the lock is not taken; empty when it is (the stale lock removed).
        QTest::addColumn<QString>("why");
        const QString folder = "is a folder";
        for (const char* name : {"RuRuvor.ini", "ccprofiles.ini", "deffmatch.ini"})
            QTest::newRow(qPrintable(QString("%1, folder, at start").arg(name))) << name << "folder" << false << folder;
        for (const char* name : {"RuRuvor.ini", "deffmatch.ini"})
            QTest::newRow(qPrintable(QString("%1, folder, while running").arg(name)))
                << name << "folder" << true << folder;
        // Removing takes a writable folder only: one the user may not open for writing goes too.
        QTest::newRow("RuRuvor.ini, ended, not writable, at start")
            << "RuRuvor.ini" << "ended, not writable" << false << QString();
        QTest::newRow("RuRuvor.ini, ended, not writable, while running")
            << "RuRuvor.ini" << "ended, not writable" << true << QString();
        QTest::newRow("RuRuvor.ini, ended, while running") << "RuRuvor.ini" << "ended" << true << QString();
        QTest::newRow("deffmatch.ini, ended, at start") << "deffmatch.ini" << "ended" << false << QString();
        // QLockFile would open a pipe or /dev/zero to read a stale lock's owner (also in the
        // place of its ".rmlock"), and wait for a writer or read on for good.
        QTest::newRow("RuRuvor.ini, pipe, while running") << "RuRuvor.ini" << "pipe" << true << "is no regular file";
        QTest::newRow("deffmatch.ini, pipe, at start") << "deffmatch.ini" << "pipe" << false << "is no regular file";
        QTest::newRow("RuRuvor.ini, link to /dev/zero, while running")
            << "RuRuvor.ini" << "zero link" << true << "is no regular file";
        for (const char* beside : {"folder", "pipe", "zero link"}) {
            const QString lock = QString("ended, .rmlock %1").arg(beside);
            QTest::newRow(qPrintable("RuRuvor.ini, " + lock + ", while running"))
                << "RuRuvor.ini" << lock << true << QString();
            QTest::newRow(qPrintable("deffmatch.ini, " + lock + ", at start"))
                << "deffmatch.ini" << lock << false << QString();
        }
        // What a program killed while it made its lock leaves: removed once no one fills it,
        // also when it is new (then the Sets wait, and the end writes them).
        for (const char* lock : {"empty, old", "garbled, old", "empty"})
            QTest::newRow(qPrintable(QString("RuRuvor.ini, %1, while running").arg(lock)))
                << "RuRuvor.ini" << lock << true << QString();
        // Read no further than a lock can go: the probe's address space is 2 GiB.
        QTest::newRow("RuRuvor.ini, sparse, while running") << "RuRuvor.ini" << "sparse" << true << QString();
        const QString tooLarge = "cannot be made (File too large)";
        QTest::newRow("RuRuvor.ini, file size limit, at start")
            << "RuRuvor.ini" << "file size limit" << false << tooLarge;
        QTest::newRow("RuRuvor.ini, file size limit, while running")
            << "RuRuvor.ini" << "file size limit" << true << tooLarge;
    }

    // A lock that does not pass by itself makes the file unwritable for the run: one warning
    // naming the lock and why, the values in memory, the file and the lock as they were. A stale
    // lock is removed, whatever stands beside it. (A hang here ends the probe's start.)
    void aLockThatCannotBeTakenLeavesTheFileUnwritten()
    {
        QFETCH(QString, name);
        QFETCH(QString, lock);
        QFETCH(bool, running);
        QFETCH(QString, why);
        start();
        const QString path = ini(qPrintable(name));
        const QString lockPath = path + ".lock";
        const bool deff = name == "deffmatch.ini";
        if (!running)
            QVERIFY(QFile::remove(path));
        const LockFixture fixture(lockPath, lock == "file size limit" ? "none" : lock);
        QVERIFY(fixture.made);
        QStringList wrapper;
        if (lock == "file size limit")
            wrapper = QStringList{"prlimit", "--fsize=32"};
        else if (lock == "sparse" && !qEnvironmentVariableIsSet("ASAN_OPTIONS"))
            wrapper = QStringList{"prlimit", "--as=2147483648"};
        const QByteArray before = readAll(path);
        QStringList commands;
        if (running && deff)
            commands << "remove" << name;
        commands << "restore" << "deffgroups"
                 << "set" << "Directory" << "fileAccessFileDir" << root->path()
                 << "set" << "Directory" << "SaveImageDir" << root->path()
                 << "get" << "Directory" << "fileAccessFileDir";
        const QStringList out = start(commands, wrapper);
        QCOMPARE(out.size(), 1 + 34 + 1);
        QCOMPARE(out.first(), QString(running && deff && why.isEmpty() ? "written again" : "kept"));
        QCOMPARE(out.at(34), QString("DefMatch33:a,b,c,d,e,f"));
        QCOMPARE(out.last(), root->path());
        QVERIFY(fixture.besideIsUntouched());
        if (why.isEmpty()) {
            QCOMPARE(warnings, QStringList());
            QVERIFY(!QFileInfo::exists(lockPath));
            QVERIFY(QFileInfo(path).isFile());
        } else {
            const QString said =
                QString("its lock file %1 %2").arg(QDir::toNativeSeparators(lockPath), why);
            QCOMPARE(warnings, QStringList({unwritable(path, said)}));
            QCOMPARE(QFileInfo::exists(lockPath) || QFileInfo(lockPath).isSymLink(), lock != "file size limit");
            QCOMPARE(QFileInfo::exists(path), running && !deff);
            QCOMPARE(readAll(path), running && !deff ? before : QByteArray());
        }
        QCOMPARE(stored("fileAccessFileDir").toString(),
                 name == "RuRuvor.ini" && !why.isEmpty() ? (running ? docDir() : QString()) : root->path());
    }

    void aSetThatCannotBeWrittenIsSaid_data()
    {
        // What is in the way: "RuRuvor.ini" a link to a file in a read-only folder or into a
        // folder that does not exist, a settings folder path that is a regular file, or a full
        // disk (a file size limit) for "RuRuvor.ini" of some bytes or of 100 KiB, whose write is
        // tried on a copy first.
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("why");
        QTest::addColumn<QStringList>("named");
        const QStringList main{"RuRuvor.ini"};
        QTest::newRow("link to a file in a read-only folder") << "read-only link" << 0 << "Permission denied" << main;
        QTest::newRow("link into a missing folder") << "dangling link" << 0 << "No such file or directory" << main;
        QTest::newRow("settings folder path is a regular file")
            << "folder is a file" << 0 << "Not a directory"
            << QStringList{"RuRuvor.ini", "ccprofiles.ini", "deffmatch.ini"};
        QTest::newRow("full disk") << "full" << 0 << "File too large" << main;
        QTest::newRow("full disk, 100 KiB") << "full" << 100 * 1024 << "File too large" << main;
        // A limit that a write beyond would end the program with: it is never reached, and a file
        // with a byte order mark is not cut in place to drop it.
        QTest::newRow("file size limit") << "limit" << 0 << "File too large" << main;
        QTest::newRow("file size limit, byte order mark") << "limit, mark" << 100 * 1024 << "File too large" << main;
        // Room for the write, if not for much more: it lands.
        QTest::newRow("room for the write") << "room" << 512 << QString() << QStringList();
    }

    // One warning for each file, naming it and the reason, however many Sets follow; the values
    // set last for the run, and what is on disk stays as it was.
    void aSetThatCannotBeWrittenIsSaid()
    {
        QFETCH(QString, what);
        QFETCH(int, size);
        QFETCH(QString, why);
        QFETCH(QStringList, named);
        if (what == "read-only link" && geteuid() == 0)
            QSKIP("root writes into read-only folders");
        start();
        const QString path = ini("RuRuvor.ini");
        const QString elsewhere = root->path() + "/elsewhere";
        QString target = path;
        const auto writable = qScopeGuard([&] { QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
        if (what == "read-only link" || what == "dangling link") {
            target = elsewhere + "/RuRuvor.ini";
            if (what == "read-only link") {
                writeFile(target, noteFile("mine"));
                QVERIFY(QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::ExeOwner));
            }
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::link(target, path));
        } else if (what == "folder is a file") {
            QVERIFY(QDir(configDir()).removeRecursively());
            writeFile(configDir(), "not a folder");
            target = configDir();
        } else {
            writeFile(path, (what == "limit, mark" ? "\xef\xbb\xbf" : "") + noteFile("mine", size));
        }
        const QByteArray before = readAll(target);
        QStringList commands;
        if (what == "full")
            commands << "fsize" << QString::number(QFileInfo(path).size());
        else if (what.startsWith("limit"))
            commands << "limit" << QString::number(QFileInfo(path).size());
        else if (what == "room")
            commands << "limit" << QString::number(QFileInfo(path).size() + 1024);
        commands << "restore"
                 << "set" << "Directory" << "fileAccessFileDir" << root->path()
                 << "set" << "Directory" << "SaveImageDir" << root->path()
                 << "get" << "Directory" << "fileAccessFileDir";
        QCOMPARE(start(commands), QStringList({"kept", root->path()}));
        QStringList said;
        for (const QString& name : named)
            said << unwritable(what == "folder is a file" ? configDir() + "/" + name : ini(qPrintable(name)), why);
        QCOMPARE(warnings, said);
        if (what == "room") {
            QCOMPARE(stored("fileAccessFileDir").toString(), root->path());
            return;
        }
        QCOMPARE(readAll(target), before);
        QCOMPARE(QFileInfo::exists(elsewhere), what == "read-only link");
        if (what == "full" || what.startsWith("limit"))
            QCOMPARE(QDir(configDir()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3);
    }

    void aDefMatchTableIsCheckedAtEachBinding_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("a folder before the start") << true;
        QTest::newRow("a folder while running") << false;
    }

    // A table found to be no file is looked at again at the next binding: once the folder is
    // gone, the defaults are written again.
    void aDefMatchTableIsCheckedAtEachBinding()
    {
        QFETCH(bool, atStart);
        start();
        QStringList commands;
        if (atStart) {
            QVERIFY(QFile::remove(ini("deffmatch.ini")));
            QVERIFY(QDir().mkdir(ini("deffmatch.ini")));
        } else {
            commands << "restore" << "remove" << "deffmatch.ini" << "mkdir" << "deffmatch.ini";
        }
        commands << "restore" << "restore" << "rmdir" << "deffmatch.ini" << "restore" << "restore";
        const QStringList answers{"kept", "kept", "written again", "kept"};
        QCOMPARE(start(commands), atStart ? answers : QStringList{"kept"} + answers);
        QCOMPARE(warnings, QStringList({QString("Settings file %1 is not a regular file; it is left as it is and "
                                                "the defaults are used.")
                                            .arg(QDir::toNativeSeparators(ini("deffmatch.ini")))}));
        QCOMPARE(QSettings(ini("deffmatch.ini"), QSettings::IniFormat).childGroups().size(), 34);
    }

    void theUsersLinesSurviveTheStoresWrites_data()
    {
        // TMPDIR ("missing", "read-only" or the usual one), and whether the user's 600 KiB of
        // Latin-1 text are there before the start (the validation writes the file) or
        // come between two Sets in one run.
        QTest::addColumn<QString>("tmpdir");
        QTest::addColumn<bool>("betweenSets");
        QTest::newRow("at start, TMPDIR missing") << "missing" << false;
        QTest::newRow("at start, TMPDIR read-only") << "read-only" << false;
        QTest::newRow("between two Sets") << "usual" << true;
        QTest::newRow("between two Sets, TMPDIR missing") << "missing" << true;
    }

    // Rewritten by QSettings, each of these characters would take two bytes and the file 1.2 MB.
    // The store changes only the lines of its keys: the user's line stays byte for byte, with its
    // comment, and the Set lands, whatever TMPDIR is.
    void theUsersLinesSurviveTheStoresWrites()
    {
        QFETCH(QString, tmpdir);
        QFETCH(bool, betweenSets);
        if (tmpdir == "read-only" && geteuid() == 0)
            QSKIP("root writes into read-only folders");
        start();
        const QByteArray users = "; the user's\n[User]\nnote=" + QByteArray(600 * 1024, '\xe9') + "\n";
        const QString path = ini("RuRuvor.ini");
        const QString edited = root->path() + "/edited.ini";
        writeFile(betweenSets ? edited : path, users);
        const QByteArray saved = qgetenv("TMPDIR");
        const bool hadTmpdir = qEnvironmentVariableIsSet("TMPDIR");
        const QString readOnly = root->path() + "/read-only-tmp";
        const auto restore = qScopeGuard([&] {
            if (hadTmpdir)
                qputenv("TMPDIR", saved);
            else
                qunsetenv("TMPDIR");
            QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        if (tmpdir == "missing") {
            qputenv("TMPDIR", QFile::encodeName(root->path() + "/no-such-folder"));
        } else if (tmpdir == "read-only") {
            QVERIFY(QDir().mkdir(readOnly));
            QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
            qputenv("TMPDIR", QFile::encodeName(readOnly));
        }
        QStringList commands;
        if (betweenSets)
            commands << "set" << "Directory" << "fileAccessFileDir" << root->path() << "copy" << edited
                     << "RuRuvor.ini";
        commands << "set" << "Directory" << "SaveImageDir" << root->path() << "get" << "Directory"
                 << "SaveImageDir";
        QCOMPARE(start(commands), QStringList({root->path()}));
        QCOMPARE(warnings, QStringList());
        const QByteArray written = readAll(path);
        QVERIFY(written.startsWith(users));
        QVERIFY(!QFileInfo::exists(path + ".unusable"));
        QCOMPARE(stored("SaveImageDir").toString(), root->path());
    }

    void aByteOrderMarkLeavesTheEncodingAlone_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("put before the file at start") << false;
        QTest::newRow("put before the file while running") << true;
    }

    // Qt's own UTF-8 codec would drop each half of the emoji and read the Latin-1 byte as
    // U+FFFD; the store's stays in force.
    void aByteOrderMarkLeavesTheEncodingAlone()
    {
        QFETCH(bool, running);
        const QString camera = root->path() + QString::fromUtf8("/\xf0\x9f\x93\xb7");
        QVERIFY(QDir().mkpath(camera));
        start();
        const QString path = ini("RuRuvor.ini");
        writeFile(path, (running ? "" : "\xef\xbb\xbf") + noteFile("caf\xe9"));
        QStringList commands;
        if (running)
            commands << "bom" << "RuRuvor.ini";
        commands << "set" << "Directory" << "SaveImageDir" << camera << "set" << "Directory"
                 << "fileAccessFileDir" << camera;
        QCOMPARE(start(commands), QStringList());
        QCOMPARE(warnings, QStringList());
        QCOMPARE(start({"get", "Directory", "SaveImageDir", "get", "Directory", "fileAccessFileDir", "get", "User",
                        "note"}),
                 QStringList({camera, camera, QString::fromUtf8("caf\xc3\xa9")}));
        QCOMPARE(warnings, QStringList());
    }

    void programsSettingAtOnceLoseNoKey_data()
    {
        QTest::addColumn<int>("count");
        // Whether this test holds the file's lock for longer than a Set waits for it, from just
        // before the programs begin to Set.
        QTest::addColumn<bool>("held");
        // Whether the first program's "RuRuvor.ini" is a link to the others'.
        QTest::addColumn<bool>("linked");
        QTest::newRow("two programs") << 2 << false << false;
        QTest::newRow("four programs and a lock held a while") << 4 << true << false;
        QTest::newRow("two programs, one through a link") << 2 << false << true;
    }

    // Each write takes the file's lock and reads what the others wrote before it: no key is lost
    // and nothing is said. A lock held longer than a Set waits keeps its changes in memory until
    // it is free. The programs take turns at the lock, so that none waits out another's run.
    void programsSettingAtOnceLoseNoKey()
    {
        QFETCH(int, count);
        QFETCH(bool, held);
        QFETCH(bool, linked);
        start();
        const QString linkedConfig = root->path() + "/linked-config";
        const QString link = linkedConfig + "/Corvane Technologies/RURuvor/RuRuvor.ini";
        if (linked) {
            QVERIFY(QDir().mkpath(QFileInfo(link).absolutePath()));
            QVERIFY(QFile::link(ini("RuRuvor.ini"), link));
        }
        constexpr int kSets = 60;
        const QString go = root->path() + "/go";
        QVector<QStringList> commands(count);
        for (int program = 0; program < count; ++program) {
            commands[program] << "pause" << go;
            for (int i = 0; i < kSets; ++i)
                commands[program] << "set" << QString("Program%1").arg(program) << QString("key%1").arg(i)
                                  << QString::number(i);
        }
        std::vector<std::unique_ptr<QProcess>> programs;
        for (int program = 0; program < count; ++program) {
            programs.push_back(std::make_unique<QProcess>());
            launch(*programs.back(), commands[program], {}, linked && program == 0 ? linkedConfig : QString());
        }
        QLockFile lock(ini("RuRuvor.ini") + ".lock");
        if (held)
            QVERIFY(lock.tryLock(WaitBound::kMs));
        writeFile(go, "");
        if (held) {
            QTest::qWait(2500);
            lock.unlock();
        }
        for (const auto& program : programs) {
            QVERIFY(program->waitForFinished(-1));
            QCOMPARE(program->exitStatus(), QProcess::NormalExit);
            QCOMPARE(program->exitCode(), 0);
            QCOMPARE(QString::fromUtf8(program->readAllStandardError()), QString());
        }
        QSettings written(ini("RuRuvor.ini"), QSettings::IniFormat);
        for (int program = 0; program < count; ++program) {
            for (int i = 0; i < kSets; ++i)
                QCOMPARE(written.value(QString("Program%1/key%2").arg(program).arg(i)).toString(), QString::number(i));
        }
        QCOMPARE(QDir(configDir()).entryList(QDir::Files | QDir::Hidden).filter(".writing-"), QStringList());
        QCOMPARE(QFileInfo(link).isSymLink(), linked);
    }

    void aChangeWaitsForAHeldLock_data()
    {
        // Another program's lock (LockFixture's "held", or "unreadable": one the user may not
        // read), and when this test lets it go: while the program runs on (handling events), as
        // it ends, or not before it has ended.
        QTest::addColumn<QString>("lock");
        QTest::addColumn<QString>("release");
        // What ends the program: 0, its own end; else a signal, as an assistant gets it from
        // Ctrl+C, kill or its terminal's hang-up.
        QTest::addColumn<int>("signal");
        QTest::newRow("while the program runs") << "held" << "running" << 0;
        QTest::newRow("as the program ends") << "held" << "ending" << 0;
        QTest::newRow("after the program has ended") << "held" << "never" << 0;
        QTest::newRow("unreadable, while the program runs") << "unreadable" << "running" << 0;
        QTest::newRow("unreadable, after the program has ended") << "unreadable" << "never" << 0;
        QTest::newRow("as SIGINT ends the program") << "held" << "ending" << int(SIGINT);
        QTest::newRow("as SIGTERM ends the program") << "held" << "ending" << int(SIGTERM);
        QTest::newRow("as SIGHUP ends the program") << "held" << "ending" << int(SIGHUP);
        QTest::newRow("after SIGTERM ended the program") << "held" << "never" << int(SIGTERM);
    }

    // Another program's lock that outlasts a Set's wait: the Set returns, Get finds its value,
    // and it is written once the lock is free, at the latest as the program ends (also when a
    // signal ends it), without a word. Only a change that the end of the program cannot write
    // either is said lost.
    void aChangeWaitsForAHeldLock()
    {
        QFETCH(QString, lock);
        QFETCH(QString, release);
        QFETCH(int, signal);
        if (lock == "unreadable" && geteuid() == 0)
            QSKIP("root reads every file");
        start();
        const QString go = root->path() + "/go";
        const QString lockName = ini("RuRuvor.ini") + ".lock";
        LockFixture held(lockName, lock);
        QVERIFY(held.made);
        QProcess probe;
        QStringList commands{"set", "Directory", "fileAccessFileDir", root->path(), "get", "Directory",
                             "fileAccessFileDir"};
        if (signal)
            commands << "serve";
        else
            commands << (release == "running" ? "wait" : "pause") << go;
        launch(probe, commands);
        while (!probe.canReadLine())
            QVERIFY(probe.waitForReadyRead(WaitBound::kMs));
        QCOMPARE(QString::fromUtf8(probe.readLine()).trimmed(), root->path());
        if (signal)
            QVERIFY(::kill(pid_t(probe.processId()), signal) == 0);
        if (release != "never")
            held.release();
        if (release == "running")
            QTRY_COMPARE_WITH_TIMEOUT(stored("fileAccessFileDir").toString(), root->path(), WaitBound::kMs);
        if (!signal)
            writeFile(go, "");
        QVERIFY(probe.waitForFinished(-1));
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
        const QString errors = QString::fromUtf8(probe.readAllStandardError());
        if (release == "never") {
            const QString why = lock == "held" ? QString("is held by process %1").arg(QCoreApplication::applicationPid())
                                               : QString("cannot be read (Permission denied)");
            QCOMPARE(errors, QString("Settings file %1 cannot be written (its lock file %2 %3); "
                                     "the changes made to it in this run are lost.\n")
                                 .arg(QDir::toNativeSeparators(ini("RuRuvor.ini")), QDir::toNativeSeparators(lockName),
                                      why));
            QCOMPARE(stored("fileAccessFileDir").toString(), docDir());
        } else {
            QCOMPARE(errors, QString());
            QCOMPARE(stored("fileAccessFileDir").toString(), root->path());
        }
    }

    // A program stopped while it waits for the lock holds the others up for a moment only: the
    // next program's Set is written, and the stopped one's too once it goes on.
    void aStoppedWaiterHoldsNoOneUp()
    {
        start();
        const QString go = root->path() + "/go";
        LockFixture held(ini("RuRuvor.ini") + ".lock", "held");
        QVERIFY(held.made);
        QStringList commands;
        for (int i = 0; i < 100; ++i)
            commands << "set" << "Stopped" << QString("key%1").arg(i) << "1";
        QProcess stopped;
        launch(stopped, commands << "pause" << go);
        // Stopped while it waits, not between two Sets.
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            QVERIFY(waited.elapsed() < WaitBound::kMs);
            if (LockFixture::aProgramWaits(configDir())) {
                QVERIFY(::kill(pid_t(stopped.processId()), SIGSTOP) == 0);
                if (LockFixture::aProgramWaits(configDir()))
                    break;
                QVERIFY(::kill(pid_t(stopped.processId()), SIGCONT) == 0);
            }
            QThread::msleep(1);
        }
        const auto goesOn = qScopeGuard([&] { ::kill(pid_t(stopped.processId()), SIGCONT); });
        held.release();
        QCOMPARE(start({"set", "Directory", "fileAccessFileDir", root->path()}), QStringList());
        QCOMPARE(warnings, QStringList());
        QCOMPARE(stored("fileAccessFileDir").toString(), root->path());
        QVERIFY(::kill(pid_t(stopped.processId()), SIGCONT) == 0);
        writeFile(go, "");
        QVERIFY(stopped.waitForFinished(-1));
        QCOMPARE(stopped.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(stopped.readAllStandardError()), QString());
        QCOMPARE(QSettings(ini("RuRuvor.ini"), QSettings::IniFormat).value("Stopped/key99").toString(), QString("1"));
    }

    // A table gone at a binding while another program holds its lock: the defaults, from memory
    // until the lock is free, then written.
    void aDefMatchTableWaitingForItsLockIsTheDefaults()
    {
        start();
        const QString go = root->path() + "/go";
        QVERIFY(QFile::remove(ini("deffmatch.ini")));
        QLockFile lock(ini("deffmatch.ini") + ".lock");
        QVERIFY(lock.tryLock(WaitBound::kMs));
        QProcess probe;
        // The answer of "get" comes at once, the lines before it with it.
        launch(probe, {"restore", "deffgroups", "get", "Directory", "SaveImageDir", "wait", go});
        QStringList out;
        while (out.size() < 1 + 34 + 1 && probe.waitForReadyRead(WaitBound::kMs)) {
            while (probe.canReadLine())
                out << QString::fromUtf8(probe.readLine()).trimmed();
        }
        QCOMPARE(out.size(), 1 + 34 + 1);
        QCOMPARE(out.first(), QString("kept"));
        QCOMPARE(out.at(34), QString("DefMatch33:a,b,c,d,e,f"));
        lock.unlock();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ini("deffmatch.ini")), WaitBound::kMs);
        writeFile(go, "");
        QVERIFY(probe.waitForFinished(-1));
        QCOMPARE(probe.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(probe.readAllStandardError()), QString());
        QCOMPARE(QSettings(ini("deffmatch.ini"), QSettings::IniFormat).childGroups().size(), 34);
    }

    void aFullDiskLeavesTheFileWhole_data()
    {
        // How the small disk that holds the settings folder is filled, and why the Set fails.
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QString>("why");
        QTest::newRow("to its last page") << "pages" << "its lock file %1 cannot be made (No space left on device)";
        QTest::newRow("but for the lock's page") << "pages but one" << "No space left on device";
        QTest::newRow("out of inodes") << "inodes" << "its lock file %1 cannot be made (No space left on device)";
    }

    // On a full disk the store says so, keeps its change in memory, and leaves the file whole and
    // nothing beside it. The settings folder is a small tmpfs of a mount namespace of the
    // probe's own.
    void aFullDiskLeavesTheFileWhole()
    {
        QFETCH(QString, fill);
        QFETCH(QString, why);
        const QStringList unshare{"unshare", geteuid() == 0 ? "-m" : "-rm"};
        if (QProcess::execute(unshare.first(), unshare.mid(1) + QStringList{"sh", "-c",
                              "mount -t tmpfs -o size=8k tmpfs \"$0\"", root->path()}) != 0)
            QSKIP("no tmpfs in a mount namespace of its own here");
        start();
        const QString saved = root->path() + "/saved";
        const QString after = root->path() + "/after";
        QVERIFY(QDir().mkpath(after));
        QVERIFY(QDir(configDir()).rename(configDir(), saved));
        QVERIFY(QDir().mkpath(configDir()));
        const QByteArray before = readAll(saved + "/RuRuvor.ini");
        const QString script =
            "mount -t tmpfs -o size=64k,nr_inodes=64 tmpfs \"$1\" && cp -a \"$2\"/. \"$1\"/ || exit 97\n"
            "case $4 in\n"
            "  pages) dd if=/dev/zero of=\"$1/filler\" bs=4096 2>/dev/null ;;\n"
            "  'pages but one') dd if=/dev/zero of=\"$1/spare\" bs=4096 count=1 2>/dev/null\n"
            "    dd if=/dev/zero of=\"$1/filler\" bs=4096 2>/dev/null; rm \"$1/spare\" ;;\n"
            "  inodes) (exec 2>/dev/null; i=0; while true >\"$1/i$i\"; do i=$((i+1)); done) ;;\n"
            "esac\n"
            "dir=$1 out=$3; shift 4; \"$@\"; status=$?\n"
            "cp -a \"$dir\"/. \"$out\"/ && exit $status";
        const QStringList out = start({"set", "Directory", "fileAccessFileDir", root->path(), "get", "Directory",
                                       "fileAccessFileDir"},
                                      unshare + QStringList{"sh", "-c", script, "sh", configDir(), saved, after, fill});
        QCOMPARE(out, QStringList({root->path()}));
        const QString path = ini("RuRuvor.ini");
        if (why.contains("%1"))
            why = why.arg(QDir::toNativeSeparators(path + ".lock"));
        QCOMPARE(warnings, QStringList({unwritable(path, why)}));
        QCOMPARE(readAll(after + "/RuRuvor.ini"), before);
        const QStringList left = QDir(after).entryList(QDir::Files | QDir::Hidden | QDir::System);
        QCOMPARE(left.filter(".lock"), QStringList());
        QCOMPARE(left.filter(".writing-"), QStringList());
    }

    // Whatever killed writes left beside the file is removed by the next write, and nothing of
    // the user's; a replaced file keeps its permissions.
    void whatKilledWritesLeftIsRemoved()
    {
        start();
        const QString path = ini("RuRuvor.ini");
        const QStringList leftovers{".writing-Ab12Cd", ".before-write", ".before-write-17", ".space-x1Y2z3",
                                    ".trial-Q9w8E7", ".trial-Q9w8E7.lock"};
        const QStringList users{".unusable", ".backup", ".writing-mine", ".before-writer"};
        for (const QString& name : leftovers + users)
            writeFile(path + name, "x");
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        QCOMPARE(start({"set", "Directory", "fileAccessFileDir", root->path()}), QStringList());
        QCOMPARE(warnings, QStringList());
        for (const QString& name : leftovers)
            QVERIFY2(!QFileInfo::exists(path + name), qPrintable(name));
        for (const QString& name : users)
            QVERIFY2(QFileInfo::exists(path + name), qPrintable(name));
        struct stat status;
        QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
        QCOMPARE(status.st_mode & 07777, mode_t(0640));
        QCOMPARE(stored("fileAccessFileDir").toString(), root->path());
    }

    // A table given a byte order mark while the program runs, with a value that begins with
    // another one and a data stream claiming a billion items: read again as the check judged it,
    // the value is a text. Qt's UTF-8 codec, which the mark switches QSettings to, would drop the
    // value's mark and decode the stream.
    void aByteOrderMarkNeverSwitchesTheDecoding()
    {
        start();
        const QString edited = root->path() + "/edited.ini";
        writeFile(edited, "\xef\xbb\xbf[A]\nb=\xef\xbb\xbf@Variant(\\0\\0\\0\\tDefM)\n");
        QCOMPARE(start({"restore", "copy", edited, "deffmatch.ini", "restore", "deffgroups"}),
                 QStringList({"kept", "kept", "A:b"}));
        QCOMPARE(warnings, QStringList());
    }

    void aRemovedDefMatchTableThatCannotBeWrittenIsTheDefaults_data()
    {
        // What keeps the table from being written again: its lock a folder, or held by this test
        // until the program has answered.
        QTest::addColumn<QString>("lock");
        QTest::newRow("its lock a folder") << "folder";
        QTest::newRow("its lock held") << "held";
    }

    // A user's table (an isolated defect 120, a group of its own) removed while the program runs,
    // to get the default table back, which the next binding cannot write: the table in memory is
    // the defaults, nothing of the removed file, and the file written later is the same table.
    void aRemovedDefMatchTableThatCannotBeWrittenIsTheDefaults()
    {
        QFETCH(QString, lock);
        start();
        const QString path = ini("deffmatch.ini");
        const QByteArray mine = readAll(path).replace("f=111", "f=120")
            + "\n[Mine]\na=1\nb=1\nc=1\nd=1\ne=1\nf=7\n";
        writeFile(path, mine);
        QLockFile held(path + ".lock");
        if (lock == "folder")
            QVERIFY(QDir().mkdir(path + ".lock"));
        else
            QVERIFY(held.tryLock(WaitBound::kMs));
        const QString go = root->path() + "/go";
        QProcess probe;
        // The answer of "deffget" comes at once, the lines before it with it.
        launch(probe, {"deffget", "DefMatch00", "f", "remove", "deffmatch.ini", "restore", "deffgroups", "deffget",
                       "DefMatch00", "f", "wait", go});
        QStringList out;
        while (out.size() < 3 + 34 && probe.waitForReadyRead(WaitBound::kMs)) {
            while (probe.canReadLine())
                out << QString::fromUtf8(probe.readLine()).trimmed();
        }
        QCOMPARE(out.size(), 3 + 34);
        QCOMPARE(out.mid(0, 2), QStringList({"120", "kept"}));
        QCOMPARE(out.at(2 + 33), QString("DefMatch33:a,b,c,d,e,f"));
        QCOMPARE(out.last(), QString("111"));
        held.unlock();
        writeFile(go, "");
        QVERIFY(probe.waitForFinished(-1));
        QCOMPARE(probe.exitCode(), 0);
        const QString errors = QString::fromUtf8(probe.readAllStandardError());
        if (lock == "folder") {
            QCOMPARE(errors, unwritable(path, QString("its lock file %1 is a folder")
                                                  .arg(QDir::toNativeSeparators(path + ".lock"))) + "\n");
            QVERIFY(!QFileInfo::exists(path));
        } else {
            QCOMPARE(errors, QString());
            QSettings written(path, QSettings::IniFormat);
            QCOMPARE(written.childGroups().size(), 34);
            QCOMPARE(written.value("DefMatch00/f").toString(), QString("111"));
        }
    }

    // A table the store could not write at one binding (its lock a folder) is looked at again at
    // the next: one the user put back is read.
    void aDefMatchTablePutBackIsRead()
    {
        start();
        const QString table = root->path() + "/table.ini";
        writeFile(table, "[Mine]\na=1\nb=1\nc=1\nd=1\ne=1\nf=7\n");
        QVERIFY(QFile::remove(ini("deffmatch.ini")));
        QVERIFY(QDir().mkdir(ini("deffmatch.ini.lock")));
        QCOMPARE(start({"restore", "copy", table, "deffmatch.ini", "restore", "deffgroups"}),
                 QStringList({"kept", "kept", "Mine:a,b,c,d,e,f"}));
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().contains("deffmatch.ini.lock is a folder"), qPrintable(warnings.first()));
    }
};

QTEST_GUILESS_MAIN(TestRVKSettings)
#include "tst_rvsettings.moc"
