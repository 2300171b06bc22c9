/*
 * Tests logErr, which joins its two parts into one line. With no hook set, the line goes to
 * standard error; with a hook, the hook gets it instead. If the hook throws, or calls logErr
 * again, the line goes to standard error and the hook is not re-entered.
 */
#include "LogTestSupport.h"

#include "log/LogError.h"

#include <stdexcept>

namespace {

TEST(LogErr, WithoutHookWritesOneLineToStandardError)
{
    testing::internal::CaptureStderr();
    Log::internal::logErr("Failed to load XML file: ", "no such file");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to load XML file: no such file\n");
}

TEST(LogErr, HookReceivesTheJoinedLineInsteadOfStandardError)
{
    // Installs the hook for the lifetime of this object and removes it in the destructor.
    logtest::ErrorLines errors;
    testing::internal::CaptureStderr();
    Log::internal::logErr("message: ", "detail");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(errors.lines(), std::vector<std::string>{"message: detail"});
}

TEST(LogErr, ThrowingHookFallsBackToStandardError)
{
    Log::g_errorCallback = [](const char*) { throw std::runtime_error("hook"); };
    testing::internal::CaptureStderr();
    Log::internal::logErr("message", "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "message\n");
    // The hook is global and must be reset so later tests see no hook.
    Log::g_errorCallback = nullptr;
}

TEST(LogErr, HookThatReportsAnErrorItselfDoesNotRecurse)
{
    int calls = 0;
    Log::g_errorCallback = [&calls](const char*) {
        ++calls;
        Log::internal::logErr("from the hook", "");
    };
    testing::internal::CaptureStderr();
    Log::internal::logErr("outer", "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "from the hook\n");
    // The inner logErr went to standard error instead of calling the hook a second time.
    EXPECT_EQ(calls, 1);
    Log::g_errorCallback = nullptr;
}

}  // namespace
