#include "network/securenetwork/channel/SecureNetworkRetryLogic.h"

#include <gtest/gtest.h>

#include <deque>

#include "core/errors/RCommandErrorCategory.h"
#include "core/wire/BCommand.h"
#include "crypto/errors/SecureNetworkErrors.h"
#include "tests/support/LogFileCapture.h"

namespace
{

using klhelper::BCommand;
using klhelper::RetryHandle;

// A transport that keeps each attempt's acknowledgement function for the
// test to answer (or drop).
struct ScriptedTransport
{
    std::deque<RetryHandle::AckFunction> acks;
    std::vector<std::uint32_t> destinations;

    RetryHandle::SendFunction Function()
    {
        return [this](std::uint32_t destination, const BCommand&, RetryHandle::AckFunction ack)
        {
            destinations.push_back(destination);
            acks.push_back(std::move(ack));
        };
    }
    void Answer(const boost::system::error_code& error, const BCommand& answer = BCommand())
    {
        ASSERT_FALSE(acks.empty());
        RetryHandle::AckFunction ack = std::move(acks.front());
        acks.pop_front();
        ack(error, answer);
    }
};

struct RetryOutcome
{
    int calls = 0;
    boost::system::error_code error;
    BCommand answer;

    klhelper::RetryLogic::CompletionHandler Handler()
    {
        return [this](const boost::system::error_code& e, const BCommand& a)
        {
            ++calls;
            error = e;
            answer = a;
        };
    }
};

class SecureNetworkRetryLogicTest : public ::testing::Test
{
protected:
    void Send()
    {
        m_logic->SendWithRetry(1234, BCommand(5, 30, nullptr), m_transport.Function(),
                               m_outcome.Handler());
    }

    kltest::LogFileCapture m_log{klhelper::LogLevelInfo};
    std::shared_ptr<klencrypt::SecureNetworkRetryLogic> m_logic =
        std::make_shared<klencrypt::SecureNetworkRetryLogic>();
    ScriptedTransport m_transport;
    RetryOutcome m_outcome;
};

TEST_F(SecureNetworkRetryLogicTest, ThreeResetsGiveTwoResendsAndTheError)
{
    Send();
    const auto reset =
        klencrypt::MakeSecureNetworkError(klencrypt::SecureNetworkError::ConnectionReset);
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        EXPECT_EQ(0, m_outcome.calls);
        m_transport.Answer(reset);
    }
    EXPECT_EQ(3u, m_transport.destinations.size());
    EXPECT_TRUE(m_transport.acks.empty());
    EXPECT_EQ(1, m_outcome.calls);
    EXPECT_EQ(reset, m_outcome.error);
    EXPECT_EQ(0u, m_logic->GetPendingCount());
    EXPECT_EQ(1u, m_log.CountContaining("retrying (2 retries remaining) Bcmd: CC=30 CT=5"));
    EXPECT_EQ(1u, m_log.CountContaining("retrying (1 retries remaining)"));
    EXPECT_EQ(1u, m_log.CountContaining("Not retrying (0 retries would remain)"));
    EXPECT_TRUE(
        m_log.Contains("Trying Resend to 1234 failed with error SecureNetwork: "
                       "Connection reset"));
}

TEST_F(SecureNetworkRetryLogicTest, FinalErrorsAndSuccessCompleteAtOnce)
{
    const boost::system::error_code finals[] = {
        klencrypt::MakeSecureNetworkError(klencrypt::SecureNetworkError::InvalidResponse),
        klencrypt::MakeSecureNetworkError(klencrypt::SecureNetworkError::WrongData),
        klrcmd::make_error_code(klrcmd::NoRoute),
        boost::system::error_code(),
    };
    for (const auto& error : finals)
    {
        SCOPED_TRACE(error.message());
        m_outcome = RetryOutcome();
        m_transport = ScriptedTransport();
        Send();
        m_transport.Answer(error, BCommand(9));
        EXPECT_EQ(1u, m_transport.destinations.size());
        EXPECT_EQ(1, m_outcome.calls);
        EXPECT_EQ(error, m_outcome.error);
        EXPECT_EQ(9, m_outcome.answer.GetCommandType());
    }
}

TEST_F(SecureNetworkRetryLogicTest, ASuccessAfterOneRetry)
{
    Send();
    m_transport.Answer(klrcmd::make_error_code(klrcmd::Timeout));
    m_transport.Answer(boost::system::error_code(), BCommand(7));
    EXPECT_EQ(2u, m_transport.destinations.size());
    EXPECT_EQ(1, m_outcome.calls);
    EXPECT_FALSE(m_outcome.error);
    EXPECT_EQ(7, m_outcome.answer.GetCommandType());
}

TEST_F(SecureNetworkRetryLogicTest, ADroppedAcknowledgementIsAnUnknownError)
{
    Send();
    m_transport.acks.clear();  // the transport lost it
    EXPECT_EQ(1, m_outcome.calls);
    EXPECT_EQ(klrcmd::make_error_code(klrcmd::UnknownError), m_outcome.error);
    EXPECT_TRUE(m_log.Contains("!!!"));
    EXPECT_TRUE(
        m_log.Contains("RetryHandle::AckHandler: got fired by Scopeguard, this should never "
                       "happen! You got saved by the safety net!"));
}

TEST_F(SecureNetworkRetryLogicTest, StopCancelsWaitingSendsAndLaterOnes)
{
    Send();
    m_logic->Stop();
    EXPECT_EQ(1, m_outcome.calls);
    EXPECT_EQ(klrcmd::make_error_code(klrcmd::Cancel), m_outcome.error);
    m_transport.Answer(boost::system::error_code());
    EXPECT_EQ(1, m_outcome.calls) << "a late acknowledgement finds no handle";

    RetryOutcome later;
    m_logic->SendWithRetry(1234, BCommand(5), m_transport.Function(), later.Handler());
    EXPECT_EQ(1, later.calls) << "a send after the stop is cancelled, not lost";
    EXPECT_EQ(klrcmd::make_error_code(klrcmd::Cancel), later.error);
    EXPECT_TRUE(m_transport.acks.empty());
}

}  // namespace
