// The launcher's files and processes: install root, tool start, the transport-layer folders from
// the camera system's settings file and the transport-layer file chosen per transport.

#include "../WaitBound.h"
#include "CtiFileChoice.h"
#include "CtiSearchDirs.h"
#include "InstallRootResolver.h"
#include "ToolStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Checks the launcher's file helpers against throwaway trees in temporary folders: finding the
// install root, resolving and starting a tool, reading transport-layer folders from bin/KstC.xml,
// and picking a .cti file for a camera's transport. Three tests are data-driven: the _data
// function lists layouts with expected results, and the test function builds each layout with
// writeFile or mkpath, calls the helper once and compares. Expected paths are written relative to
// the temporary folder and joined to it only when comparing, so rows stay short.
bool writeFile(const QString& path, const QByteArray& content, bool executable = false)
{
    // Parent folders are created first so rows can name files deep in the tree.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    file.close();
    // Execute bits for owner and user are added after writing, so a script can be started
    // directly.
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return true;
}

QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Empty lines are dropped, so a missing file and one with no text both count as zero lines.
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Sets only vendor, model and interface type; every other field keeps CameraInfo's defaults.
CameraInfo camera(const QString& vendor, const QString& model, const QString& interfaceType)
{
    CameraInfo info;
    info.vendorName = vendor;
    info.modelName = model;
    info.interfaceType = interfaceType;
    return info;
}

}  // namespace

class LauncherFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void installRoot_data();
    void installRoot();
    void installRootOfThisProgram();
    void toolStart();
    void toolStartFailures();
    void ctiSearchDirs_data();
    void ctiSearchDirs();
    void transportKey();
    void ctiChoice_data();
    void ctiChoice();
};

void LauncherFilesTest::installRoot_data()
{
    QTest::addColumn<QStringList>("entries");  // made in <tmp>/root; a trailing "/" makes a folder
    QTest::addColumn<QString>("executableDir");
    QTest::addColumn<QString>("expected");
    // A folder holding bin, cti or api (api may be a file) is expected as the root. When the
    // program folder holds none, its parent is expected; the first row's program sits in root/bin,
    // which is empty, so root is returned.
    QTest::newRow("launcher in bin of an install") << QStringList({"bin/", "cti/"}) << "root/bin" << "root";
    QTest::newRow("launcher beside bin") << QStringList({"root/bin/"}) << "root" << "root";
    QTest::newRow("a file named api counts") << QStringList({"root/api"}) << "root" << "root";
    QTest::newRow("cti alone") << QStringList({"root/cti/"}) << "root" << "root";
    // Bin differs from bin, so root holds no marker and its parent, the temporary folder itself,
    // is expected.
    QTest::newRow("names are case-sensitive") << QStringList({"root/Bin/"}) << "root" << ".";
    QTest::newRow("nothing: the parent") << QStringList({"root/x/"}) << "root/x" << "root";
}

void LauncherFilesTest::installRoot()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, executableDir);
    QFETCH(QString, expected);
    QTemporaryDir tmp;
    QDir base(tmp.path());
    // entry is a copy, so prefixing it leaves the row untouched. bin/ becomes root/bin/; a
    // trailing slash makes a folder, anything else a one-byte file.
    for (QString entry : entries) {
        if (!entry.startsWith("root/"))
            entry.prepend("root/");
        if (entry.endsWith('/'))
            QVERIFY(base.mkpath(entry));
        else
            QVERIFY(writeFile(base.filePath(entry), "x"));
    }
    QVERIFY(base.mkpath(executableDir));
    // Expected is turned into an absolute path to match the resolver's absolute result.
    QCOMPARE(InstallRootResolver::resolveFrom(base.filePath(executableDir)),
             QDir(base.filePath(expected)).absolutePath());
    // The filesystem root has no parent, so it resolves to itself.
    QCOMPARE(InstallRootResolver::resolveFrom("/"), QStringLiteral("/"));
}

void LauncherFilesTest::installRootOfThisProgram()
{
    // resolve() must equal resolveFrom on this program's own folder and be absolute.
    QCOMPARE(InstallRootResolver::resolve(), InstallRootResolver::resolveFrom(QCoreApplication::applicationDirPath()));
    QVERIFY(QFileInfo(InstallRootResolver::resolve()).isAbsolute());
}

// The tool runs with no arguments in its own folder and the launcher's environment, started
// directly: shell characters in its path are part of the file name.
void LauncherFilesTest::toolStart()
{
    // The script name holds a space, a semicolon and a command substitution. If the name were run
    // through a shell, touch would create an injected file, which the end of the test checks for.
    QTemporaryDir root;
    const QString out = root.filePath("out.txt");
    const QString tool = root.filePath("bin/my tool;$(touch injected).sh");
    // Each run appends one line of four fields: working folder, argument count, the inherited
    // variable and the shell's own pid.
    QVERIFY(writeFile(tool, QString("#!/bin/sh\necho \"$(pwd) $# $ROVIK_TOOL_MARK $$\" >> '%1'\n").arg(out).toUtf8(),
                      true));
    // Set before starting so the check below shows the child receives the launcher's environment.
    qputenv("ROVIK_TOOL_MARK", "inherited");
    // A relative tool path is joined to the root; an absolute one comes back unchanged.
    QCOMPARE(resolveToolPath(root.path(), "bin/x"), QDir(root.path()).filePath("bin/x"));
    QCOMPARE(resolveToolPath(root.path(), "/opt/tool"), QStringLiteral("/opt/tool"));

    QVERIFY(startToolDetached(root.path(), "bin/my tool;$(touch injected).sh"));
    // The output is polled because the detached tool may not have written yet when
    // startToolDetached returns.
    QTRY_COMPARE_WITH_TIMEOUT(readLines(out).size(), 1, WaitBound::kMs);
    QVERIFY(startToolDetached("/nonexistent-root", tool));  // an absolute path ignores the root
    QTRY_COMPARE_WITH_TIMEOUT(readLines(out).size(), 2, WaitBound::kMs);

    const QStringList lines = readLines(out);
    for (const QString& line : lines) {
        const QStringList fields = line.split(' ');
        QCOMPARE(fields.size(), 4);
        // Both starts, relative and absolute, must run in bin, the tool's own folder, compared in
        // canonical form.
        QCOMPARE(fields.at(0), QFileInfo(root.filePath("bin")).canonicalFilePath());
        // An argument count of 0 shows the tool got no arguments.
        QCOMPARE(fields.at(1), QStringLiteral("0"));
        QCOMPARE(fields.at(2), QStringLiteral("inherited"));
    }
    // Different shell pids show two separate processes ran.
    QVERIFY(lines.at(0).split(' ').at(3) != lines.at(1).split(' ').at(3));  // two processes
    // No injected file in either folder means the tool's name never reached a shell as a command.
    QVERIFY(!QFile::exists(root.filePath("bin/injected")));
    QVERIFY(!QFile::exists(root.filePath("injected")));
}

// startToolDetached must report failure for a missing file, a folder, a file without execute
// permission and an empty path.
void LauncherFilesTest::toolStartFailures()
{
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath("bin/folder"));
    QVERIFY(writeFile(root.filePath("bin/plain.txt"), "not a program"));
    QVERIFY(!startToolDetached(root.path(), "bin/RovikNUCCorrection"));
    QVERIFY(!startToolDetached(root.path(), "bin/folder"));
    QVERIFY(!startToolDetached(root.path(), "bin/plain.txt"));
    QVERIFY(!startToolDetached(root.path(), ""));
}

void LauncherFilesTest::ctiSearchDirs_data()
{
    QTest::addColumn<QByteArray>("xml");  // empty: no settings file
    QTest::addColumn<QStringList>("expected");  // relative to the root; "bin/..." beside the file
    // With no settings file, and in the rows where the file breaks before any Path or is not XML,
    // cti under the root is expected.
    QTest::newRow("no settings file") << QByteArray() << QStringList({"cti"});
    QTest::newRow("shipped form") << QByteArray("<KstC><CtiPaths><Path>cti</Path></CtiPaths></KstC>")
                                  << QStringList({"cti"});
    QTest::newRow("declared prefix")
        << QByteArray("<k:KstC xmlns:k='urn:k'><k:CtiPaths><k:Path>tl</k:Path></k:CtiPaths></k:KstC>")
        << QStringList({"tl"});
    // Names match ignoring prefix and case, and Path text is trimmed, so " tl " gives tl.
    QTest::newRow("undeclared prefix, any case")
        << QByteArray("<KstC><a:ctipaths><b:PATH> tl </b:PATH><path>cti</path></a:ctipaths></KstC>")
        << QStringList({"tl", "cti"});
    QTest::newRow("paths outside CtiPaths")
        << QByteArray("<KstC><Path>tl</Path><Other><Path>cti</Path></Other><CtiPaths/><Path>tl</Path></KstC>")
        << QStringList({"cti"});
    // A relative Path is kept when it exists under the root or beside the settings file in bin;
    // missing, empty and blank Paths are dropped.
    QTest::newRow("under the root, beside the file, neither")
        << QByteArray("<KstC><CtiPaths><Path>tl</Path><Path>beside</Path><Path>missing</Path><Path/>"
                      "<Path>  </Path></CtiPaths></KstC>")
        << QStringList({"tl", "bin/beside"});
    // An absolute Path is kept whether or not it exists.
    QTest::newRow("absolute folders kept as written")
        << QByteArray("<KstC><CtiPaths><Path>/nonexistent/tl</Path></CtiPaths></KstC>")
        << QStringList({"/nonexistent/tl"});
    // Repeats within and across CtiPaths elements appear once, in first-seen order.
    QTest::newRow("duplicates once")
        << QByteArray("<KstC><CtiPaths><Path>tl</Path><Path>cti</Path><Path>tl</Path></CtiPaths>"
                      "<CtiPaths><Path>cti</Path></CtiPaths></KstC>")
        << QStringList({"tl", "cti"});
    // Paths read before the document breaks off are kept.
    QTest::newRow("unclosed document") << QByteArray("<KstC><CtiPaths><Path>tl</Path><Path>cti</Path>")
                                       << QStringList({"tl", "cti"});
    // Text stops at the child element, so t<b/>l yields t, and the later tl is not read.
    QTest::newRow("element inside Path")
        << QByteArray("<KstC><CtiPaths><Path>cti</Path><Path>t<b/>l</Path><Path>tl</Path></CtiPaths></KstC>")
        << QStringList({"cti", "t"});
    QTest::newRow("broken before any Path") << QByteArray("<KstC><CtiPaths><<Path>tl</Path>")
                                            << QStringList({"cti"});
    QTest::newRow("not XML at all") << QByteArray("\x01\x02 binary") << QStringList({"cti"});
}

void LauncherFilesTest::ctiSearchDirs()
{
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, expected);
    QTemporaryDir tmp;
    const QString root = tmp.filePath("install");
    QDir dir(tmp.path());
    // t exists so the element-inside-Path row finds its folder; beside exists only under bin.
    for (const char* folder : {"install/cti", "install/tl", "install/t", "install/bin/beside"})
        QVERIFY(dir.mkpath(folder));
    if (!xml.isEmpty())
        QVERIFY(writeFile(root + "/bin/KstC.xml", xml));
    QStringList want;
    for (const QString& e : expected)
        want << (QDir::isAbsolutePath(e) ? e : QDir(root).filePath(e));
    QCOMPARE(ctiSearchDirsFromKstCXml(root), want);
}

void LauncherFilesTest::transportKey()
{
    // The same simulator model word under another vendor keeps the interface type. An empty
    // interface type, as in a default CameraInfo, gives Other.
    QCOMPARE(ctiTransportKey(camera("CORVANE Technologies", "Kestra Camera SIMULATOR", "GigE")),
             QStringLiteral("Simulator"));
    QCOMPARE(ctiTransportKey(camera("Acme", "Camera Simulator", "GigE")), QStringLiteral("GigE"));
    QCOMPARE(ctiTransportKey(camera("Corvane Technologies", "CT-900X", "")), QStringLiteral("Other"));
    QCOMPARE(ctiTransportKey(CameraInfo()), QStringLiteral("Other"));
}

void LauncherFilesTest::ctiChoice_data()
{
    QTest::addColumn<QStringList>("files");  // "<folder>/<name>"; folders "a" and "b" are searched in order
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    // Each shipped name fits one key. The row names give the scores they depend on: a file
    // matching a stronger token wins even when its name sorts later, as z_usbtl beats a_u3v.
    const QStringList shipped{"a/KstGEVTL.cti", "a/KstU3VTL.cti", "a/KstCameraSimulatorTL.cti"};
    QTest::newRow("GigE") << shipped << "GigE" << "a/KstGEVTL.cti";
    QTest::newRow("USB") << shipped << "USB" << "a/KstU3VTL.cti";
    QTest::newRow("Simulator") << shipped << "Simulator" << "a/KstCameraSimulatorTL.cti";
    QTest::newRow("key trimmed, any case") << shipped << "  usb " << "a/KstU3VTL.cti";
    QTest::newRow("usbtl scores 500 over u3v 100") << QStringList({"a/a_u3v.cti", "a/z_usbtl.cti"}) << "USB"
                                                   << "a/z_usbtl.cti";
    QTest::newRow("usbt scores 300 over usb 100") << QStringList({"a/a_usb.cti", "a/z_usbt.cti"}) << "USB"
                                                  << "a/z_usbt.cti";
    QTest::newRow("gigetl scores 300 over gev 100") << QStringList({"a/a_gev.cti", "a/z_gigetl.cti"}) << "GigE"
                                                    << "a/z_gigetl.cti";
    QTest::newRow("kestra bonus breaks a tie") << QStringList({"a/a_gige.cti", "a/kestra_gige.cti"}) << "GigE"
                                               << "a/kestra_gige.cti";
    // On equal scores the smaller name as written wins: B comes before a because capitals precede
    // lower-case letters in code-point order.
    QTest::newRow("equal score: name as written") << QStringList({"a/a_gige.cti", "a/B_gige.cti"}) << "GigE"
                                                  << "a/B_gige.cti";
    // Matching ignores case, so Z_GIGE.CTI scores for GigE while a_other scores nothing.
    QTest::newRow("capitals score alike") << QStringList({"a/a_other.cti", "a/Z_GIGE.CTI"}) << "GigE"
                                          << "a/Z_GIGE.CTI";
    // With the same name in two folders, the file from the folder earlier in the search list wins,
    // here a before b.
    QTest::newRow("same name: earlier folder") << QStringList({"b/gige.cti", "a/gige.cti"}) << "GigE"
                                               << "a/gige.cti";
    QTest::newRow("CameraLinkHS before CameraLink") << QStringList({"a/cameralink.cti", "a/x_clhs.cti"})
                                                    << "CameraLinkHS" << "a/x_clhs.cti";
    QTest::newRow("CoaXPress") << QStringList({"a/a.cti", "a/x_cxp.cti"}) << "CoaXPress" << "a/x_cxp.cti";
    QTest::newRow("IIDC") << QStringList({"a/a.cti", "a/firewire.cti"}) << "IIDC" << "a/firewire.cti";
    // No file fits UVC, so the smallest full path wins: a/Y.cti sorts before a/kestra_z.cti
    // because Y is a capital, and both before b/a.cti. The kestra name gives no advantage without
    // a token match.
    QTest::newRow("no tokens: smallest path") << QStringList({"b/a.cti", "a/kestra_z.cti", "a/Y.cti"}) << "UVC"
                                              << "a/Y.cti";
    // a/m.cti sorts before a/z.cti, so it wins when no token fits.
    QTest::newRow("no token fits: first name") << QStringList({"a/z.cti", "a/m.cti"}) << "GigE" << "a/m.cti";
    // A name starting with a dot and a folder named like a .cti file are both passed over.
    QTest::newRow("hidden files and folders are no candidates")
        << QStringList({"a/.gige.cti", "a/gige.cti/", "a/x.cti"}) << "GigE" << "a/x.cti";
    // Only .cti files count; with no candidate the result is an empty string.
    QTest::newRow("other extensions") << QStringList({"a/gige.ctx"}) << "GigE" << "";
    QTest::newRow("no files") << QStringList() << "GigE" << "";
}

void LauncherFilesTest::ctiChoice()
{
    QFETCH(QStringList, files);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QTemporaryDir tmp;
    QDir dir(tmp.path());
    for (const QString& file : files) {
        if (file.endsWith('/'))
            QVERIFY(dir.mkpath(file));
        else
            QVERIFY(writeFile(dir.filePath(file), "cti"));
    }
    // The missing folder is in the search list, so every row also shows that an absent search
    // folder does not stop the choice.
    const QStringList folders{dir.filePath("a"), dir.filePath("b"), dir.filePath("missing")};
    // An empty expected means no file is chosen, compared against a null QString.
    QCOMPARE(chooseCtiFile(key, folders), expected.isEmpty() ? QString() : dir.filePath(expected));
}

QTEST_GUILESS_MAIN(LauncherFilesTest)
#include "tst_launcherfiles.moc"
