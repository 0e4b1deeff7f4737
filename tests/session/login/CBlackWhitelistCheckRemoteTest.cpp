#include "session/login/CBlackWhitelistCheckRemote.h"

#include <gtest/gtest.h>

#include <system_error>
#include <vector>

#include "core/wire/BCommand.h"
#include "tests/support/LogFileCapture.h"

namespace
{
using Internal = CBlackWhitelistCheckRemote::Internal;

class RecordingCheckHandler : public CBlackWhitelistCheckRemote::ResultHandler
{
public:
    void OnResult(bool allowed) override { results.push_back(allowed ? 1 : 0); }
    void OnError(int code) override { errors.push_back(code); }
    std::vector<int> results;
    std::vector<int> errors;
};

klhelper::BCommand RemoteAnswer(const std::wstring& guid, int verdict)
{
    klhelper::BCommand answer(76, 4, nullptr);
    if (!guid.empty())
    {
        answer.AddParam(1, guid);
    }
    if (verdict >= 0)
    {
        const std::uint8_t byte = static_cast<std::uint8_t>(verdict);
        answer.AddParam(5, &byte, 1);
    }
    return answer;
}

TEST(CBlackWhitelistCheckRemoteTest, AnAnswerEndsItsPendingCheckOnce)
{
    struct Case
    {
        const char* name;
        int verdict;  // -1: parameter 5 absent
        std::vector<int> results;
        std::vector<int> errors;
    };
    const std::vector<Case> cases = {
        {"allowed", 1, {1}, {}},
        {"refused", 0, {0}, {}},
        {"no verdict", -1, {}, {Internal::kErrorNoResult}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::wstring guid = L"{check-" + std::to_wstring(c.verdict) + L"}";
        auto handler = std::make_shared<RecordingCheckHandler>();
        int cancelled = 0;
        Internal::Instance().Add(guid, handler, [&] { ++cancelled; });
        Internal::Instance().ReceivedResponse(RemoteAnswer(L"{someone else}", 1));
        EXPECT_TRUE(Internal::Instance().IsPending(guid));
        Internal::Instance().ReceivedResponse(RemoteAnswer(guid, c.verdict));
        Internal::Instance().ReceivedResponse(RemoteAnswer(guid, c.verdict));
        EXPECT_EQ(handler->results, c.results);
        EXPECT_EQ(handler->errors, c.errors);
        EXPECT_EQ(cancelled, 1);
        EXPECT_FALSE(Internal::Instance().IsPending(guid));
    }
}

TEST(CBlackWhitelistCheckRemoteTest, AFailingTimerOrAMissingGuidIsOnlyLogged)
{
    kltest::LogFileCapture log;
    auto handler = std::make_shared<RecordingCheckHandler>();
    Internal::Instance().Add(
        L"{timer}", handler,
        [] { throw std::system_error(std::make_error_code(std::errc::operation_canceled)); });
    Internal::Instance().ReceivedResponse(RemoteAnswer(L"", 1));
    EXPECT_TRUE(Internal::Instance().IsPending(L"{timer}"));
    Internal::Instance().ReceivedResponse(RemoteAnswer(L"{timer}", 1));
    EXPECT_EQ(handler->results, std::vector<int>{1});
    EXPECT_TRUE(log.Contains("response has no guid, ignoring it"));
    EXPECT_TRUE(log.Contains("cancelling timer threw exception (" +
                             std::to_string(static_cast<int>(std::errc::operation_canceled)) +
                             ")"));
}

}  // namespace
