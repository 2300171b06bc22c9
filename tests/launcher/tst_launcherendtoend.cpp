// From the launcher's start to a started assistant: the controller starts the simulated camera
// system and scans, the user selects a camera and clicks a tile, and the assistant runs as a
// process of its own. This test program lies in <root>/bin of a small install tree whose bin/
// holds the built assistants.

#include "../WaitBound.h"
#include "ApplicationController.h"
#include "ApplicationLauncher.h"
#include "MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTableWidget>
#include <QTimer>
#include <QUuid>
#include <QtTest>

#include <csignal>
#include <functional>
#include <sys/types.h>

namespace {

// Drives the launcher end to end inside one test process. Each test builds a controller and queues
// its steps to run from within the controller's event loop; the steps find the launcher window,
// click a camera row and then a tile. Started assistants are found by scanning /proc for processes
// that carry a per-run environment mark and whose executable is the expected file. Their pids go
// into the shared started list, which cleanup terminates and waits on after every test function.
// initTestCase must set the mark before any launch so that children inherit it, and running skips
// zombies so an exited but unreaped process neither counts as started nor as alive.
bool running(pid_t pid)
{
    // A process whose parent is gone may stay a zombie where nobody reaps it.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // A missing stat file means the pid has vanished, so it counts as not running.
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state letter follows the command name's closing parenthesis and one space. Searching for
    // the last ')' copes with names holding parentheses or spaces: for "12 (a) b) Z ...", end is
    // the ')' after b, and mid(end + 2, 1) yields "Z".
    const int end = line.lastIndexOf(')');
    // With no ')' found, the process is taken as running rather than as a zombie.
    return end < 0 || line.mid(end + 2, 1) != "Z";
}

// Processes whose environment carries the mark and whose program is the given file.
QList<pid_t> markedProcesses(const QByteArray& mark, const QString& program)
{
    QList<pid_t> found;
    // Resolving both this path and each /proc/<pid>/exe link through canonicalFilePath lets
    // symlinked or relative spellings of the same file compare equal.
    const QString wanted = QFileInfo(program).canonicalFilePath();
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        // Only numeric entries of /proc are processes; entries such as self are skipped.
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile env(QStringLiteral("/proc/%1/environ").arg(pid));
        // environ holds NUL-separated NAME=value entries, so the whole mark including its name
        // must equal one entry. Processes whose environ cannot be opened are skipped.
        if (!env.open(QIODevice::ReadOnly) || !env.readAll().split('\0').contains(mark))
            continue;
        if (running(pid) &&
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == wanted)
            found.append(pid);
    }
    return found;
}

// Returns the first top-level widget that is a MainWindow, or null when there is none.
MainWindow* launcherWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MainWindow*>(widget))
            return window;
    }
    return nullptr;
}

ApplicationLauncher* tileNamed(MainWindow* window, const QString& name)
{
    // Matches the tile's name exactly; null when no tile carries it, which every caller checks.
    for (ApplicationLauncher* tile : window->findChildren<ApplicationLauncher*>()) {
        if (tile->GetName() == name)
            return tile;
    }
    return nullptr;
}

}  // namespace

class LauncherEndToEndTest : public QObject
{
    Q_OBJECT

    QByteArray mark;
    // Pids of assistants a test started; filled inside the steps and emptied by cleanup after each
    // test function.
    QList<pid_t> started;

    // Waits until row 0 no longer shows the scanning placeholder, then clicks the centre of the
    // column-1 cell equal to model. If several rows match, the last wins; none fails the test and
    // names the model.
    void clickCamera(MainWindow* window, const QString& model)
    {
        auto* table = window->findChild<QTableWidget*>("cameraTable");
        QTRY_VERIFY_WITH_TIMEOUT(
            table->rowCount() > 0 && table->item(0, 0)->text() != QLatin1String("Scanning..."),
            WaitBound::kMs);
        int row = -1;
        for (int r = 0; r < table->rowCount(); ++r) {
            if (table->item(r, 1)->text() == model)
                row = r;
        }
        QVERIFY2(row >= 0, qPrintable(model));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualItemRect(table->item(row, 1)).center());
    }

    // Starts the launcher as main does, runs steps inside its event loop, then ends it.
    void withLauncher(const std::function<void(MainWindow*)>& steps)
    {
        // init must succeed before run is called.
        ApplicationController controller(nullptr);
        QVERIFY(controller.init());
        // A zero timer fires only once run has entered the event loop, so the steps meet the
        // launcher as a user would. Capturing steps by reference holds because this method returns
        // only after run does.
        QTimer::singleShot(0, this, [&steps] {
            MainWindow* window = launcherWindow();
            if (window)
                steps(window);
            else
                QFAIL("no launcher window");
            // A failed check inside steps returns from steps only, so the loop is still ended here
            // and run can return.
            QCoreApplication::quit();
        });
        // run returns once quit is called; a non-zero result fails the test.
        QCOMPARE(controller.run(), 0);
    }

private slots:
    void initTestCase()
    {
        // A fresh UUID per run keeps assistants of other runs from matching. mark holds the whole
        // NAME=value entry as it appears in /proc/<pid>/environ.
        mark = "ROVIK_LAUNCHER_TEST=" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        // Setting the variable here makes every child the launcher starts inherit it; the value is
        // the part after the first '='.
        qputenv("ROVIK_LAUNCHER_TEST", mark.mid(mark.indexOf('=') + 1));
    }

    // Each row pairs a tile's name with the executable its click must start from the test
    // program's own folder.
    void tileClickStartsTheAssistant_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("program");
        QTest::newRow("NUC") << "Rovik NUC Assistant"
                             << "RovikNUCCorrection";
        QTest::newRow("defect pixel") << "Rovik Defect Pixel Correction Assistant"
                                      << "RovikDefectPixelCorrection";
        QTest::newRow("file access") << "Rovik File Access Assistant"
                                     << "RovikFileAccess";
    }

    void tileClickStartsTheAssistant()
    {
        QFETCH(QString, tile);
        QFETCH(QString, program);
        // An assistant that is not beside this test program skips its row instead of failing it.
        const QString assistant = QDir(QCoreApplication::applicationDirPath()).filePath(program);
        if (!QFileInfo::exists(assistant))
            QSKIP("this assistant is not built");

        withLauncher([&](MainWindow* window) {
            QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), WaitBound::kMs);
            // A camera is selected first; the tile must then exist and be enabled.
            clickCamera(window, QStringLiteral("HX-25M"));
            ApplicationLauncher* launcher = tileNamed(window, tile);
            QVERIFY(launcher && launcher->isEnabled());
            QTest::mouseClick(launcher, Qt::LeftButton);
            // The click must leave no modal dialog open and no override cursor set.
            QVERIFY(!QApplication::activeModalWidget());
            QVERIFY(!QApplication::overrideCursor());
            // Assigning started inside the wait records the pids for cleanup even if a later check
            // fails.
            QTRY_VERIFY_WITH_TIMEOUT(!(started = markedProcesses(mark, assistant)).isEmpty(),
                                     WaitBound::kMs);
            // Exactly one marked process must exist, so a click that starts the assistant twice
            // fails.
            QCOMPARE(started.size(), 1);
        });
    }

    // The expected message names bin/KestraXViewer, a program this install does not hold, so the
    // click must end in an error box.
    void aToolTheSuiteLacksEndsInLaunchFailed()
    {
        withLauncher([this](MainWindow* window) {
            clickCamera(window, QStringLiteral("CT-900X"));
            ApplicationLauncher* viewer = tileNamed(window, QStringLiteral("Kestra X Viewer"));
            QVERIFY(viewer && viewer->isEnabled());
            QString failure;
            // A timer polling every 10 ms reaches the modal box while it is open during the click
            // and accepts it so the click returns. It stops at the first box, so failure holds
            // just that one.
            QTimer poll;
            poll.setInterval(10);
            connect(&poll, &QTimer::timeout, [&poll, &failure] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    poll.stop();
                    failure = box->windowTitle() + '|' + box->text();
                    box->accept();
                }
            });
            poll.start();
            QTest::mouseClick(viewer, Qt::LeftButton);
            // Title and text are joined with '|' so one comparison checks both.
            QCOMPARE(failure, QStringLiteral("Launch failed|Could not launch:\nbin/KestraXViewer"));
            QVERIFY(!QApplication::overrideCursor());
        });
    }

    // Runs after every test function. Sending SIGTERM to all recorded assistants before waiting on
    // any lets them shut down together; each must then stop running or become a zombie, so no
    // assistant outlives its test.
    void cleanup()
    {
        for (pid_t pid : qAsConst(started))
            ::kill(pid, SIGTERM);
        for (pid_t pid : qAsConst(started))
            QTRY_VERIFY_WITH_TIMEOUT(!running(pid), WaitBound::kMs);
        started.clear();
    }
};

QTEST_MAIN(LauncherEndToEndTest)
#include "tst_launcherendtoend.moc"
