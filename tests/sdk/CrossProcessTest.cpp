// Two processes: full access is exclusive, and what one process writes into a camera the next
// one finds there. The test binary runs itself again as the second process.

#include "SdkTestSupport.h"
#include "../WaitBound.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace sdktest;

namespace {

const char* kChildFdVariable = "KSTSIM_TEST_CHILD_FD";

struct Child {
    pid_t pid = -1;
    int input = -1;  // closing it lets the child finish
    int ready = -1;  // the child writes one line here when it holds the camera
};

Child StartChild(const char* testName) {
    Child child;
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return child;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, kChildFdVariable, std::strlen(kChildFdVariable)) != 0) env.emplace_back(*e);
    env.push_back(std::string(kChildFdVariable) + "=" + std::to_string(fromChild[1]));
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    const std::string filter = std::string("--gtest_filter=") + testName;
    char exe[] = "/proc/self/exe";
    std::vector<char*> argv = {exe, const_cast<char*>(filter.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    // The child's own test report would only clutter this one's; its exit status tells.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&child.pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data()) != 0) child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    child.input = toChild[1];
    child.ready = fromChild[0];
    return child;
}

std::string ReadLine(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
}

int FinishChild(Child& child) {
    close(child.input);
    close(child.ready);
    int status = 0;
    waitpid(child.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::vector<uint8_t> kChildFile = Pattern(200000, 42);

// Enough open and close notes to fill several of the event files' segments.
constexpr int kCycles = 3500;

// Holds the notification thread in its first callback until opened.
class GateObserver : public KstCPP::ICameraListObserver {
public:
    void CameraListChanged(KstCPP::CameraPtr, KstCPP::UpdateTriggerType) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    bool waitEntered() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(WaitBound::kMs), [this] { return m_entered; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
};

// Numbers of the event file segments in the state folder, in order.
std::vector<unsigned long> EventSegments() {
    std::vector<unsigned long> out;
    for (const auto& entry : std::filesystem::directory_iterator(KstSim::StateDir())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("events.", 0) == 0 && name.find_first_not_of("0123456789", 7) == std::string::npos &&
            name.size() > 7)
            out.push_back(std::stoul(name.substr(7)));
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// Runs only as the second process: holds the GigE camera, writes into it, reports, waits.
TEST(CrossProcessChild, HoldsTheCamera) {
    const char* fd = std::getenv(kChildFdVariable);
    if (!fd) GTEST_SKIP() << "runs only as the second process of CrossProcessTest";
    const int out = std::atoi(fd);
    auto& system = KstCPP::KstSystem::GetInstance();
    ASSERT_EQ(system.Startup(), KstErrorSuccess);
    KstCPP::CameraPtr camera = OpenCamera(kGigE);
    ASSERT_TRUE(camera);
    ASSERT_EQ(Upload(*camera, "Userfile", "from_child.bin", kChildFile), KstErrorSuccess);
    const uint8_t reg[4] = {0xCA, 0xFE, 0x00, 0x01};
    uint32_t moved = 0;
    ASSERT_EQ(camera->WriteMemory(0x20000, reg, 4, moved), KstErrorSuccess);
    const char line[] = "ready\n";
    ASSERT_EQ(write(out, line, sizeof line - 1), static_cast<ssize_t>(sizeof line - 1));
    char c;
    while (read(0, &c, 1) > 0) {
    }
    EXPECT_EQ(camera->Close(), KstErrorSuccess);
    system.Shutdown();
}

// Runs only as the second process: resets the USB3 camera.
TEST(CrossProcessChild, ResetsTheCamera) {
    if (!std::getenv(kChildFdVariable)) GTEST_SKIP() << "runs only as the second process of CrossProcessTest";
    auto& system = KstCPP::KstSystem::GetInstance();
    ASSERT_EQ(system.Startup(), KstErrorSuccess);
    KstSim::SetDeviceResetBehaviour(kUsb, 300);
    KstCPP::CameraPtr camera = OpenCamera(kUsb);
    ASSERT_TRUE(camera);
    EXPECT_EQ(FeatureOf(*camera, "DeviceReset")->RunCommand(), KstErrorSuccess);
    EXPECT_EQ(camera->Close(), KstErrorSuccess);
    system.Shutdown();
}

// Runs only as the second process: opens and closes the foreign camera many times, and leaves
// it open at the end for Shutdown to close.
TEST(CrossProcessChild, OpensAndClosesOften) {
    if (!std::getenv(kChildFdVariable)) GTEST_SKIP() << "runs only as the second process of CrossProcessTest";
    auto& system = KstCPP::KstSystem::GetInstance();
    ASSERT_EQ(system.Startup(), KstErrorSuccess);
    KstCPP::CameraPtr camera = CameraById(kForeign);
    ASSERT_TRUE(camera);
    for (int i = 0; i < kCycles; ++i) {
        ASSERT_EQ(camera->Open(KstAccessModeFull), KstErrorSuccess);
        ASSERT_EQ(camera->Close(), KstErrorSuccess);
    }
    ASSERT_EQ(camera->Open(KstAccessModeFull), KstErrorSuccess);
    system.Shutdown();
}

class CrossProcessTest : public SdkTest {};

TEST_F(CrossProcessTest, EventFilesStayBoundedWithoutLosingUnreadNotes) {
    if (std::getenv(kChildFdVariable)) GTEST_SKIP();
    auto& system = KstCPP::KstSystem::GetInstance();
    auto gate = std::make_shared<GateObserver>();
    auto observer = std::make_shared<RecordingObserver>();
    ASSERT_EQ(system.RegisterCameraListObserver(gate), KstErrorSuccess);
    ASSERT_EQ(system.RegisterCameraListObserver(observer), KstErrorSuccess);
    struct OpenAtEnd {
        GateObserver& gate;
        ~OpenAtEnd() { gate.open(); }
    } openAtEnd{*gate};

    // This process reads nothing while the other one writes several segments' worth of notes.
    ASSERT_TRUE(KstSim::Unplug(kUsb));
    ASSERT_TRUE(gate->waitEntered());
    Child child = StartChild("CrossProcessChild.OpensAndClosesOften");
    ASSERT_GT(child.pid, 0);
    ASSERT_EQ(FinishChild(child), 0);
    const auto afterFirst = EventSegments();
    ASSERT_GE(afterFirst.size(), 3u);
    gate->open();
    const size_t expected = 2 * kCycles + 2;
    EXPECT_TRUE(WaitFor([&] { return observer->reasonsFor(kForeign).size() >= expected; }));
    EXPECT_EQ(observer->reasonsFor(kForeign).size(), expected);

    // Once read, the old segments go as soon as the notes move on to a new one.
    child = StartChild("CrossProcessChild.OpensAndClosesOften");
    ASSERT_GT(child.pid, 0);
    ASSERT_EQ(FinishChild(child), 0);
    EXPECT_TRUE(WaitFor([&] { return observer->reasonsFor(kForeign).size() >= 2 * expected; }));
    EXPECT_EQ(observer->reasonsFor(kForeign).size(), 2 * expected);
    const auto afterSecond = EventSegments();
    ASSERT_FALSE(afterSecond.empty());
    EXPECT_GE(afterSecond.front(), afterFirst.back());
    system.UnregisterCameraListObserver(observer);
    system.UnregisterCameraListObserver(gate);
}

TEST_F(CrossProcessTest, FullAccessIsExclusiveAndStorageLasts) {
    if (std::getenv(kChildFdVariable)) GTEST_SKIP();
    auto observer = std::make_shared<RecordingObserver>();
    ASSERT_EQ(KstCPP::KstSystem::GetInstance().RegisterCameraListObserver(observer), KstErrorSuccess);
    Child child = StartChild("CrossProcessChild.HoldsTheCamera");
    ASSERT_GT(child.pid, 0);
    ASSERT_EQ(ReadLine(child.ready), "ready");

    KstCPP::CameraPtr camera = CameraById(kGigE);
    ASSERT_TRUE(camera);
    KstAccessModeType access = 0;
    ASSERT_EQ(camera->GetPermittedAccess(access), KstErrorSuccess);
    EXPECT_EQ(access & 9u, 0u);
    EXPECT_EQ(camera->Open(KstAccessModeFull), KstErrorInvalidAccess);
    // The other process's open reaches this one as an open-state change.
    EXPECT_TRUE(WaitFor([&] { return !observer->reasonsFor(kGigE).empty(); }));

    ASSERT_EQ(FinishChild(child), 0);
    ASSERT_EQ(camera->GetPermittedAccess(access), KstErrorSuccess);
    EXPECT_EQ(access & 9u, 1u);
    ASSERT_EQ(camera->Open(KstAccessModeFull), KstErrorSuccess);
    std::vector<uint8_t> back;
    ASSERT_EQ(Download(*camera, "Userfile", "from_child.bin", back), KstErrorSuccess);
    EXPECT_EQ(back, kChildFile);
    uint8_t reg[4] = {};
    uint32_t moved = 0;
    ASSERT_EQ(camera->ReadMemory(0x20000, reg, 4, moved), KstErrorSuccess);
    EXPECT_EQ(reg[0], 0xCA);
    EXPECT_EQ(reg[3], 0x01);
    camera->Close();
    KstCPP::KstSystem::GetInstance().UnregisterCameraListObserver(observer);
}

TEST_F(CrossProcessTest, AResetInAnotherProcessReachesThisOne) {
    if (std::getenv(kChildFdVariable)) GTEST_SKIP();
    auto observer = std::make_shared<RecordingObserver>();
    ASSERT_EQ(KstCPP::KstSystem::GetInstance().RegisterCameraListObserver(observer), KstErrorSuccess);
    auto outAndIn = [&](const std::string& id) {
        const auto reasons = observer->reasonsFor(id);
        const auto out = std::find(reasons.begin(), reasons.end(), "out");
        return out != reasons.end() && std::find(out, reasons.end(), "in") != reasons.end();
    };
    // The camera's own DeviceReset, run by another program.
    Child child = StartChild("CrossProcessChild.ResetsTheCamera");
    ASSERT_GT(child.pid, 0);
    ASSERT_EQ(FinishChild(child), 0);
    EXPECT_TRUE(WaitFor([&] { return outAndIn(kUsb); }));
    EXPECT_TRUE(CameraById(kUsb));

    // A restart from outside, as a person starts it with kstsim.
    const std::string command = "'" KSTSIM_TOOL "' reset " + kForeign + " 100 >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(WaitFor([&] { return outAndIn(kForeign); }));
    EXPECT_TRUE(CameraById(kForeign));
    KstCPP::KstSystem::GetInstance().UnregisterCameraListObserver(observer);
}

TEST_F(CrossProcessTest, HeldByAnotherApplication) {
    KstCPP::CameraPtr camera = CameraById(kHeld);
    ASSERT_TRUE(camera);
    KstAccessModeType access = 0;
    ASSERT_EQ(camera->GetPermittedAccess(access), KstErrorSuccess);
    EXPECT_EQ(access & 9u, 0u);
    EXPECT_EQ(camera->Open(KstAccessModeFull), KstErrorInvalidAccess);
    EXPECT_EQ(camera->Open(KstAccessModeRead), KstErrorSuccess);
    EXPECT_EQ(camera->Close(), KstErrorSuccess);
}
