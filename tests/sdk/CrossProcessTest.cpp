// Two processes: full access is exclusive, and what one process writes into a camera the next
// one finds there. The test binary runs itself again as the second process.

#include "SdkTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

class CrossProcessTest : public SdkTest {};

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
    Child child = StartChild("CrossProcessChild.ResetsTheCamera");
    ASSERT_GT(child.pid, 0);
    ASSERT_EQ(FinishChild(child), 0);
    auto outAndIn = [&] {
        const auto reasons = observer->reasonsFor(kUsb);
        const auto out = std::find(reasons.begin(), reasons.end(), "out");
        return out != reasons.end() && std::find(out, reasons.end(), "in") != reasons.end();
    };
    EXPECT_TRUE(WaitFor(outAndIn));
    EXPECT_TRUE(CameraById(kUsb));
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
