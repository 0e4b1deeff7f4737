#include "gui/contacts/account/requests/CommandResponseHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/text/TextConversion.h"
#include "gui/contacts/account/requests/ServerErrorTexts.h"
#include "tests/support/gui/ScriptedAccountSender.h"

namespace klguibackend
{
namespace Detail
{
namespace
{

using kltest::HeardOutcome;
using kltest::ScriptedAccountSender;
using std::chrono::milliseconds;

// One step of a script: send a request of a type, let time pass (the results
// are run after every millisecond, so each is heard at the moment it was
// posted), jump the clock without anything waiting, or answer the n-th
// request.
struct Step
{
    enum Op
    {
        Send,
        Wait,
        Jump,
        Answer
    };
    Op op;
    std::int64_t value;
};

Step SendType(std::uint8_t type)
{
    return {Step::Send, type};
}
Step Wait(std::int64_t ms)
{
    return {Step::Wait, ms};
}
Step Jump(std::int64_t ms)
{
    return {Step::Jump, ms};
}
Step AnswerRequest(std::int64_t index)
{
    return {Step::Answer, index};
}

// "timeout #1 type 20 @15000": what the n-th request's caller heard and when,
// on the clock counted from the last jump.
std::vector<std::string> RunScript(const std::vector<Step>& steps)
{
    ScriptedAccountSender sender;
    std::vector<HeardOutcome> heard;
    std::map<std::uint32_t, std::size_t> indexOf;
    std::int64_t base = 0;
    for (const Step& step : steps)
    {
        switch (step.op)
        {
            case Step::Send:
                EXPECT_TRUE(sender.SendRecorded(static_cast<std::uint8_t>(step.value), heard));
                indexOf[sender.Requests().back().requestId] = sender.Requests().size() - 1;
                break;
            case Step::Wait:
                for (std::int64_t ms = 0; ms < step.value; ++ms)
                {
                    sender.Advance(milliseconds(1));
                    sender.RunPosted();
                }
                break;
            case Step::Jump:
                sender.Advance(milliseconds(step.value));
                base = sender.Now().count();
                break;
            case Step::Answer:
                sender.Answer(static_cast<std::size_t>(step.value), 20);
                break;
        }
        sender.RunPosted();
    }
    std::vector<std::string> lines;
    for (const HeardOutcome& outcome : heard)
    {
        std::ostringstream line;
        line << (outcome.kind == HeardOutcome::Timeout    ? "timeout"
                 : outcome.kind == HeardOutcome::Response ? "response"
                                                          : "error")
             << " #" << indexOf[outcome.requestId];
        if (outcome.kind == HeardOutcome::Timeout)
        {
            line << " type " << static_cast<int>(outcome.commandType);
        }
        line << " @" << outcome.at.count() - base;
        lines.push_back(line.str());
    }
    return lines;
}

TEST(CommandResponseHandlerTest, TimeOutsFollowTheOneTimerOfTheTable)
{
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"a request gives up after 10 s",
         {SendType(20), Wait(12000)},
         {"timeout #0 type 20 @10000"}},
        {"a login request after 30 s", {SendType(4), Wait(31000)}, {"timeout #0 type 4 @30000"}},
        {"an answer re-arms for the next deadline, not a fresh 10 s",
         {SendType(20), Wait(5000), SendType(20), Wait(1000), AnswerRequest(0), Wait(20000)},
         {"response #0 @6000", "timeout #1 type 20 @15000"}},
        {"a login restarts the timer with 30 s and takes the waiting request with it",
         {SendType(20), Wait(5000), SendType(4), Wait(40000)},
         {"timeout #0 type 20 @35000", "timeout #1 type 4 @35000"}},
        {"a later request does not restart the timer",
         {SendType(20), Wait(8000), SendType(85), Wait(5000)},
         {"timeout #0 type 20 @10000", "timeout #1 type 85 @10000"}},
        {"one time-out fails every request waiting then",
         {SendType(20), Wait(2000), SendType(130), Wait(2000), SendType(157), Wait(9000)},
         {"timeout #0 type 20 @10000", "timeout #1 type 130 @10000", "timeout #2 type 157 @10000"}},
        {"the login's deadline re-arms once the earlier request is answered",
         {SendType(20), Wait(1000), SendType(4), Wait(1000), AnswerRequest(0), Wait(40000)},
         {"response #0 @2000", "timeout #1 type 4 @31000"}},
        {"an answer after the time-out delivers nothing",
         {SendType(20), Wait(10000), AnswerRequest(0), Wait(100)},
         {"timeout #0 type 20 @10000"}},
        {"a second answer delivers nothing",
         {SendType(20), AnswerRequest(0), AnswerRequest(0)},
         {"response #0 @0"}},
        {"the last answer stops the timer",
         {SendType(20), AnswerRequest(0), Wait(40000)},
         {"response #0 @0"}},
        {"answers in any order find their requests",
         {SendType(20), SendType(21), SendType(22), AnswerRequest(2), AnswerRequest(0),
          AnswerRequest(1), Wait(40000)},
         {"response #2 @0", "response #0 @0", "response #1 @0"}},
        {"a request after a time-out gets a timer of its own",
         {SendType(20), Wait(10000), SendType(21), Wait(12000)},
         {"timeout #0 type 20 @10000", "timeout #1 type 21 @20000"}},
        {"deadlines across the wrap of the 32-bit tick",
         {Jump(4294967296LL - 3000), SendType(20), Wait(1000), SendType(21), Wait(1000),
          AnswerRequest(0), Wait(20000)},
         {"response #0 @2000", "timeout #1 type 21 @11000"}},
        {"a deadline past the wrap, re-armed after it",
         {Jump(4294967296LL - 3000), SendType(20), Wait(2000), SendType(21), Wait(2000),
          AnswerRequest(0), Wait(20000)},
         {"response #0 @4000", "timeout #1 type 21 @12000"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(RunScript(test.steps), test.heard);
    }
}

TEST(CommandResponseHandlerTest, AnswersReachTheirCallerWithTheServersErrorOrText)
{
    const std::wstring generic =
        L"The server could not process the request. Please try again later.";
    struct Case
    {
        const char* name;
        std::optional<std::uint32_t> failed;  // parameter 2
        std::optional<std::uint32_t> code;    // parameter 3
        std::wstring serverText;              // parameter 14
        HeardOutcome::Kind kind;
        int heardCode;
        std::wstring heardText;
    };
    const Case cases[] = {
        {"a wrong current password", 1, 56, L"old password wrong", HeardOutcome::Error, 56,
         L"The current password is not correct."},
        {"31 shares the text of 1", 1, 31, L"server text", HeardOutcome::Error, 31, generic},
        {"63 shares the text of 1", 1, 63, L"server text", HeardOutcome::Error, 63, generic},
        {"a code with a text of its own", 1, 7, L"server text", HeardOutcome::Error, 7,
         L"The server could not process the request (error 7)."},
        {"code 82, the last with a text", 1, 82, L"", HeardOutcome::Error, 82,
         L"The server could not process the request (error 82)."},
        {"code 0 keeps the server's text", 1, 0, L"server text", HeardOutcome::Error, 0,
         L"server text"},
        {"code 83 keeps the server's text", 1, 83, L"server text", HeardOutcome::Error, 83,
         L"server text"},
        {"a failure without code", 1, std::nullopt, L"no code", HeardOutcome::Error, 0, L"no code"},
        {"any non-zero flag fails", 0xffffffffu, 5, L"", HeardOutcome::Error, 5,
         L"The server could not process the request (error 5)."},
        {"a success passes its text", std::nullopt, std::nullopt, L"done", HeardOutcome::Response,
         0, L"done"},
        {"flag 0 is a success", 0, std::nullopt, L"", HeardOutcome::Response, 0, L""},
        {"a success with a code shows the code's text", 0, 2, L"x", HeardOutcome::Response, 0,
         L"The server could not process the request (error 2)."},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        ScriptedAccountSender sender;
        std::vector<HeardOutcome> heard;
        ASSERT_TRUE(sender.SendRecorded(22, heard));
        klhelper::BCommand answer = kltest::AnswerTo(sender.RequestId(0), 22, test.serverText);
        if (test.failed)
        {
            answer.AddParamUInt(2, *test.failed);
        }
        if (test.code)
        {
            answer.AddParamUInt(3, *test.code);
        }
        sender.Deliver(answer);
        EXPECT_TRUE(heard.empty()) << "posted, never called on the arrival thread";
        sender.RunPosted();
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].kind, test.kind);
        EXPECT_EQ(klhelper::WStringToUtf8(heard[0].text), klhelper::WStringToUtf8(test.heardText));
        if (test.kind == HeardOutcome::Error)
        {
            EXPECT_EQ(heard[0].category, ErrorCode::CategoryServer);
            EXPECT_EQ(heard[0].code, test.heardCode);
        }
    }
}

TEST(CommandResponseHandlerTest, EveryServerErrorCodeWithATextNamesOneTheApplicationHas)
{
    EXPECT_EQ(ServerErrorTextId(0), L"IDS_BUDDY_SERVERERROR_1");
    EXPECT_EQ(ServerErrorTextId(83), L"");
    EXPECT_EQ(ServerErrorText(0), L"");
    EXPECT_EQ(ServerErrorText(83), L"");
    for (int code = 1; code <= 82; ++code)
    {
        SCOPED_TRACE(code);
        const std::wstring id = ServerErrorTextId(code);
        const std::wstring expected =
            code == 31 || code == 33 || code == 63 ? L"IDS_BUDDY_SERVERERROR_1"
            : code == 56                           ? L"IDS_PWD_CONFIRM_OLD_NOT_CORRECT"
                         : L"IDS_BUDDY_SERVERERROR_" + std::to_wstring(code);
        EXPECT_EQ(id, expected);
        const std::wstring text = ServerErrorText(code);
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text, id) << "the application has no text for it";
    }
}

TEST(CommandResponseHandlerTest, CallbacksRunLaterAndMaySendTheNextRequest)
{
    ScriptedAccountSender sender;
    std::vector<HeardOutcome> heard;
    std::vector<std::string> order;
    klhelper::BCommand first(20);
    ASSERT_TRUE(sender.SendRequest(
        first,
        [&](const std::shared_ptr<klhelper::BCommand>&, const std::wstring&)
        {
            order.push_back("answered");
            // A follow-up from inside the callback: it must find the table
            // free and be timed like any request.
            EXPECT_TRUE(sender.SendRecorded(21, heard));
        },
        nullptr, nullptr));
    sender.Answer(0, 20);
    EXPECT_TRUE(order.empty());
    sender.RunPosted();
    EXPECT_EQ(order, std::vector<std::string>{"answered"});
    ASSERT_EQ(sender.Requests().size(), 2u);

    sender.Advance(milliseconds(10000));
    EXPECT_TRUE(heard.empty()) << "the time-out is posted, not called on the timer's thread";
    sender.RunPosted();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].kind, HeardOutcome::Timeout);
}

TEST(CommandResponseHandlerTest, ClearForgetsTheWaitingRequestsWithoutCallingThem)
{
    ScriptedAccountSender sender;
    std::vector<HeardOutcome> heard;
    ASSERT_TRUE(sender.SendRecorded(20, heard));
    ASSERT_TRUE(sender.SendRecorded(4, heard));
    sender.GetHandler()->Clear();
    sender.Answer(0, 20);
    sender.Advance(milliseconds(60000));
    sender.RunPosted();
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(sender.GetClock()->Pending(), 0u) << "the timer is cancelled";

    // The table works on afterwards.
    ASSERT_TRUE(sender.SendRecorded(20, heard));
    sender.Advance(milliseconds(10000));
    sender.RunPosted();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].kind, HeardOutcome::Timeout);
}

TEST(CommandResponseHandlerTest, RequestsAnswersAndTimeOutsFromSeveralThreadsEndOnceEach)
{
    ScriptedAccountSender sender;
    constexpr int kPerSender = 300;
    std::map<std::uint32_t, int> outcomes;
    std::mutex outcomesMutex;
    auto count = [&](std::uint32_t id)
    {
        std::lock_guard<std::mutex> lock(outcomesMutex);
        ++outcomes[id];
    };
    auto send = [&](std::uint8_t type)
    {
        for (int i = 0; i < kPerSender; ++i)
        {
            klhelper::BCommand request(type);
            const std::uint32_t id = klhelper::BCommand::NewCommandID();
            request.AddParamUInt(klhelper::BCommand::kParamCommandId, id);
            EXPECT_TRUE(sender.SendRequest(
                request,
                [&, id](const std::shared_ptr<klhelper::BCommand>&, const std::wstring&)
                { count(id); },
                [&, id](const std::shared_ptr<klhelper::BCommand>&, const ErrorCode&)
                { count(id); },
                [&, id](std::uint8_t) { count(id); }));
        }
    };
    std::atomic<bool> sending{true};
    std::thread first(send, 20);
    std::thread second(send, 4);
    std::thread answering(
        [&]
        {
            std::size_t answered = 0;
            while (sending || answered < sender.Requests().size())
            {
                const auto requests = sender.Requests();
                for (; answered < requests.size(); answered += 2)
                {
                    sender.Deliver(kltest::AnswerTo(requests[answered].requestId, 20));
                }
                std::this_thread::yield();
            }
        });
    std::thread clock(
        [&]
        {
            for (int ms = 0; ms < 15000; ms += 5)
            {
                sender.Advance(milliseconds(5));
            }
        });
    first.join();
    second.join();
    clock.join();
    sending = false;
    answering.join();
    sender.Advance(milliseconds(60000));
    sender.RunPosted();

    EXPECT_EQ(sender.GetHandler()->PendingRequestCount(), 0u);
    ASSERT_EQ(outcomes.size(), static_cast<std::size_t>(2 * kPerSender));
    for (const auto& [id, times] : outcomes)
    {
        EXPECT_EQ(times, 1) << "request " << id;
    }
}

}  // namespace
}  // namespace Detail
}  // namespace klguibackend
