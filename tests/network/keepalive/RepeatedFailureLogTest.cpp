// The retry loop's log: each distinct failure of a streak written once, one
// line per report step, the rest of the process untouched.
#include "network/keepalive/RepeatedFailureLog.h"

#include <gtest/gtest.h>

#include "core/logging/Logging.h"
#include "tests/support/LogFileCapture.h"

namespace kltest
{
namespace
{
using klhelper::Log;
using klhelper::LogFormat;

// Lines with `text`, without the loop's own report lines (which quote the
// last line held back).
std::size_t CountFailureLines(const LogFileCapture& capture, const std::string& text)
{
    std::size_t count = 0;
    for (const std::string& line : capture.Lines())
    {
        count += line.find(text) != std::string::npos && line.find("Loop: ") == std::string::npos;
    }
    return count;
}

// One failing round as the loop logs it offline: the connection's number
// grows every round, the two searches differ only in their port.
void FailingRound(klnetwork::RepeatedFailureLog& log, int round)
{
    log.AttemptStarted();
    Log(LogFormat(L"CTcpConnectionBase[%1%]::HandleResolve(): Resolve failed") % (4 * round),
        klhelper::LogLevelCritical);
    Log(L"NetWatchdog: Port 443 proxy search failed!", klhelper::LogLevelError);
    Log(L"NetWatchdog: Port 80 proxy search failed!", klhelper::LogLevelError);
    log.AttemptFailed();
}

TEST(RepeatedFailureLogTest, EachFailureOnceThenOneLinePerDoublingStep)
{
    LogFileCapture capture;
    const auto log = klnetwork::RepeatedFailureLog::Create(L"Loop");
    constexpr int kRounds = 300;
    for (int round = 1; round <= kRounds; ++round)
    {
        FailingRound(*log, round);
    }
    EXPECT_EQ(1u, CountFailureLines(capture, "Resolve failed"));
    EXPECT_EQ(1u, CountFailureLines(capture, "Port 443 proxy search failed"));
    // Within the first round both searches are written, though they differ
    // only in a number.
    EXPECT_EQ(1u, CountFailureLines(capture, "Port 80 proxy search failed"));
    // Steps 2, 4, 8, ..., 128, then every 128 attempts: 256.
    std::vector<int> reported;
    for (const std::string& line : capture.Lines())
    {
        const auto at = line.find("Loop: ");
        if (at != std::string::npos)
        {
            reported.push_back(std::stoi(line.substr(at + 6)));
        }
    }
    EXPECT_EQ((std::vector<int>{2, 4, 8, 16, 32, 64, 128, 256}), reported);
    EXPECT_TRUE(capture.Contains("Loop: 4 attempts failed in a row; 6 lines that repeat"));
    EXPECT_TRUE(capture.Contains("the next such line after attempt 8"));
    EXPECT_EQ(kRounds, log->FailedAttempts());
}

TEST(RepeatedFailureLogTest, ANewFailureIsWrittenAndSuccessStartsAfresh)
{
    LogFileCapture capture;
    const auto log = klnetwork::RepeatedFailureLog::Create(L"Loop");
    FailingRound(*log, 1);
    FailingRound(*log, 2);
    // The way the attempt fails changes: that line is new.
    log->AttemptStarted();
    Log(L"KeepAliveConnect to 10.0.0.1 failed", klhelper::LogLevelCritical);
    Log(L"NetWatchdog: Port 80 proxy search failed!", klhelper::LogLevelError);
    log->AttemptFailed();
    EXPECT_EQ(1u, capture.CountContaining("KeepAliveConnect to 10.0.0.1 failed"));
    // A text seen before, written at another level, is another failure.
    log->AttemptStarted();
    Log(L"NetWatchdog: Port 80 proxy search failed!", klhelper::LogLevelWarning);
    log->Connected();
    EXPECT_TRUE(capture.Contains("Loop: connected after 3 failed attempts"));
    EXPECT_EQ(0, log->FailedAttempts());
    EXPECT_EQ(2u, CountFailureLines(capture, "Port 80 proxy search failed!"));
    // The next streak writes its failures in full again.
    FailingRound(*log, 3);
    EXPECT_EQ(2u, CountFailureLines(capture, "Resolve failed"));
    // An established connection that ends is no failed attempt.
    log->AttemptFailed();
    EXPECT_EQ(1, log->FailedAttempts());
}

TEST(RepeatedFailureLogTest, OutsideAnAttemptAndAfterItsEndNothingIsHeldBack)
{
    LogFileCapture capture;
    {
        const auto log = klnetwork::RepeatedFailureLog::Create(L"Loop");
        FailingRound(*log, 1);
        // Between two attempts the process logs as always.
        Log(L"NetWatchdog: Port 443 proxy search failed!", klhelper::LogLevelError);
        FailingRound(*log, 2);
        // A stop ends the running attempt and the streak.
        log->AttemptStarted();
        log->Stopped();
        Log(L"NetWatchdog: Port 443 proxy search failed!", klhelper::LogLevelError);
        FailingRound(*log, 3);
        // Gone in the middle of an attempt: the filter goes with it.
        log->AttemptStarted();
    }
    Log(L"NetWatchdog: Port 443 proxy search failed!", klhelper::LogLevelError);
    EXPECT_EQ(5u, CountFailureLines(capture, "Port 443 proxy search failed"));
    EXPECT_EQ(2u, CountFailureLines(capture, "Resolve failed"));
}

}  // namespace
}  // namespace kltest
