// Acknowledgements of router commands: the receiver's object, the
// originator's waits and what the originator's handler sees.
#include <gtest/gtest.h>

#include "core/errors/RCommandErrorCategory.h"
#include "core/wire/BCommand.h"
#include "tests/support/LogFileCapture.h"
#include "tests/transport/TransportTestEnvironment.h"
#include "transport/router/CRCmdAck.h"
#include "transport/router/RCmdAckMap.h"

namespace klhelper
{
namespace rcmdacktest
{
using namespace std::chrono_literals;

struct Reports
{
    std::vector<std::pair<std::string, std::uint32_t>> calls;
    CRCmdAck::CompletionHandler Make(const std::string& name)
    {
        return [this, name](CRCmdAck::TContent& content)
        { calls.emplace_back(name, content.ackResult); };
    }
};

TEST(RCmdAckTest, TheChainReportsOneResultAndTheRootLast)
{
    Reports reports;
    {
        auto root = CRCmdAck::Create(reports.Make("root"));
        auto first = root->CreateChild(reports.Make("first"));
        auto second = root->CreateChild(reports.Make("second"));
        root.reset();
        first->Complete(ByteArrayTuple(), 1);
        ASSERT_EQ(2u, reports.calls.size());
        EXPECT_EQ(std::make_pair(std::string("first"), 1u), reports.calls[0]);
        EXPECT_EQ(std::make_pair(std::string("root"), 1u), reports.calls[1]);
        first.reset();
        second.reset();
    }
    ASSERT_EQ(3u, reports.calls.size());
    EXPECT_EQ(std::make_pair(std::string("second"), 1u), reports.calls[2]);
}

TEST(RCmdAckTest, AnUncompletedRootReportsSix)
{
    Reports reports;
    CRCmdAck::Create(reports.Make("root"));
    ASSERT_EQ(1u, reports.calls.size());
    EXPECT_EQ(6u, reports.calls[0].second);
}

struct Outcome
{
    std::mutex mutex;
    std::vector<std::pair<boost::system::error_code, BCommand>> calls;

    klrcmd::ReplyHandler Handler()
    {
        return [this](const boost::system::error_code& error, const BCommand& reply)
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls.emplace_back(error, reply);
        };
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }
};

RCmdAckMap::AckHandler Wrapped(Outcome& outcome)
{
    return [handler = outcome.Handler()](std::uint32_t result, std::uint32_t sender,
                                         const ByteArrayTuple& payload)
    { klrcmd::AckWrapper(handler, result, sender, payload); };
}

TEST(RCmdAckTest, EachWaitEndsOnceByWhatComesFirst)
{
    kltest::TransportEnvironment environment;
    kltest::LogFileCapture log(LogLevelInfo);
    Outcome acked;
    Outcome timedOut;
    Outcome noRoute;
    Outcome cancelled;
    Outcome duplicate;
    RCmdAckMap::AddAckHandler(1, 100, Wrapped(acked), 12s);
    RCmdAckMap::AddAckHandler(2, 100, Wrapped(timedOut), 12s);
    RCmdAckMap::AddAckHandler(3, 100, Wrapped(noRoute), 12s);
    RCmdAckMap::AddAckHandler(4, 100, Wrapped(cancelled), 60s);
    RCmdAckMap::AddAckHandler(4, 100, Wrapped(duplicate), 60s);
    EXPECT_TRUE(
        log.Contains("RCmdAckMap::AddAckHandler(): Insert failed, CommandID: 4, "
                     "TargetID: 100"));
    EXPECT_EQ(4u, RCmdAckMap::GetPendingCount());

    BCommand reply(21, 3, nullptr);
    reply.AddParamUInt(7, 77);
    // Another sender's acknowledgement does not end the wait.
    RCmdAckMap::AcknowledgeFromReceiver(1, 100, 101, 1, reply.Serialize());
    EXPECT_EQ(0u, acked.Count());
    RCmdAckMap::AcknowledgeFromReceiver(1, 100, 100, 1, reply.Serialize());
    RCmdAckMap::RemoveAckHandler(3, 100, 5, 3, ByteArrayTuple());
    RCmdAckMap::RemoveAckHandler(3, 100, 5, 3, ByteArrayTuple());
    EXPECT_TRUE(
        log.Contains("RCmdAckMap::RemoveAckHandler(): AckMapEntry not found, CmdID 3, "
                     "TargetID 100, SenderID: 5, AckResult: 3, Payload: 0 Bytes"));

    kltest::AdvanceTransportClock(11s);
    EXPECT_EQ(0u, timedOut.Count());
    kltest::AdvanceTransportClock(1100ms);
    ASSERT_TRUE(kltest::WaitForTransport([&] { return timedOut.Count() == 1; }));
    RCmdAckMap::AcknowledgeFromReceiver(2, 100, 100, 1, ByteArrayTuple());
    EXPECT_TRUE(log.Contains("AckMapEntry not found, CmdID 2"));

    RCmdAckMap::CancelAll();
    EXPECT_EQ(0u, RCmdAckMap::GetPendingCount());
    kltest::AdvanceTransportClock(61s);

    ASSERT_EQ(1u, acked.Count());
    EXPECT_FALSE(acked.calls[0].first);
    EXPECT_EQ(77u, acked.calls[0].second.GetParamUInt(7).second);
    EXPECT_EQ(klrcmd::make_error_code(klrcmd::Timeout), timedOut.calls.at(0).first);
    EXPECT_EQ(klrcmd::make_error_code(klrcmd::NoRoute), noRoute.calls.at(0).first);
    EXPECT_EQ(1u, noRoute.Count());
    ASSERT_EQ(1u, cancelled.Count());
    EXPECT_EQ(klrcmd::make_error_code(klrcmd::Cancel), cancelled.calls[0].first);
    EXPECT_EQ(0u, duplicate.Count());
}

TEST(RCmdAckTest, TheOriginatorSeesTheResultAndOnlyASuccessfulReply)
{
    kltest::TransportEnvironment environment;
    kltest::LogFileCapture log(LogLevelWarning);
    BCommand reply(21, 3, nullptr);
    reply.AddParamUInt(7, 77);
    const std::uint8_t garbage[] = {1, 9, 9};
    struct Case
    {
        std::uint32_t result;
        ByteArrayTuple payload;
        klrcmd::ErrorCode code;
        bool replyExpected;
    };
    const Case cases[] = {{1, reply.Serialize(), klrcmd::Success, true},
                          {1, ByteArrayTuple::Copy(garbage, 3), klrcmd::Success, false},
                          {6, reply.Serialize(), klrcmd::CommandNotHandled, false},
                          {0, ByteArrayTuple(), klrcmd::UnknownError, false},
                          {7, ByteArrayTuple(), klrcmd::UnknownError, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.result);
        Outcome outcome;
        klrcmd::AckWrapper(outcome.Handler(), c.result, 100, c.payload);
        ASSERT_EQ(1u, outcome.Count());
        EXPECT_EQ(klrcmd::make_error_code(c.code), outcome.calls[0].first);
        EXPECT_EQ(c.replyExpected ? 77u : 0u, outcome.calls[0].second.GetParamUInt(7).second);
    }
    EXPECT_TRUE(log.Contains("klrcmd::AckWrapper(): deserialize of data failed from 100"));
    // An empty handler is not called at all.
    EXPECT_NO_THROW(klrcmd::AckWrapper(nullptr, 1, 100, ByteArrayTuple()));
}

}  // namespace rcmdacktest
}  // namespace klhelper
