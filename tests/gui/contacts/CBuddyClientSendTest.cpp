#include "gui/contacts/CBuddyClientSend.h"

#include <gtest/gtest.h>

#include "core/master/InstantSupportData.h"
#include "gui/contacts/CBListRoot.h"
#include "tests/gui/support/FakeContactListServer.h"
#include "tests/gui/support/GuiSettingsFixture.h"

namespace
{

using klgui::CBuddyClientReceive;
using klgui::CBuddyClientSend;

class CBuddyClientSendTest : public ::testing::Test
{
protected:
    CBuddyClientSendTest()
    {
        klbuddytypes::tAccountProperties account;
        account.accountID = 31;
        account.sessionID = 32;
        account.loginProof = klhelper::ByteArrayTuple::Copy("blob", 4);
        m_server.Root().SetAccountProperties(account);
    }

    std::vector<kltest::FakeIpcEndpoint::Sent> Sent() { return m_server.Endpoint().TakeSent(); }

    kltest::GuiSettingsFixture m_settings;
    kltest::FakeContactListServer m_server;
};

TEST_F(CBuddyClientSendTest, ARequestCarriesTheAccountEnvelopeAndItsOwnNumber)
{
    klhelper::BCommand numbered(132);
    numbered.AddParamUInt(255, 4242);
    numbered.AddParamUInt(249, 1);
    EXPECT_EQ(4242u, CBuddyClientSend::SendRequest(numbered, true, {}));
    const std::uint32_t fresh = CBuddyClientSend::QueryInstantSupport(99);
    EXPECT_NE(0u, fresh);
    EXPECT_NE(4242u, fresh);

    const auto sent = Sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(4242u, sent[0].command.GetParamUInt(255).second);
    EXPECT_EQ(fresh, sent[1].command.GetParamUInt(255).second);
    for (const auto& request : sent)
    {
        EXPECT_EQ(1u, request.mask);
        EXPECT_EQ(std::make_pair(4u, 3u), request.command.GetParamUInt(249));
        EXPECT_EQ(std::make_pair(1u, std::uint8_t{3}), request.command.GetParamUChar(254));
    }
    EXPECT_EQ(std::make_pair(4u, 31u), sent[1].command.GetParamUInt(6));
    EXPECT_EQ(std::make_pair(4u, 32u), sent[1].command.GetParamUInt(22));
    EXPECT_EQ(4u, sent[1].command.GetParam(93).Length());
    EXPECT_EQ(2u, CBuddyClientReceive::PendingRequestCount());
}

TEST_F(CBuddyClientSendTest, RefusedPreconditionsSendNothing)
{
    EXPECT_EQ(0u, CBuddyClientSend::QueryInstantSupport(0));
    EXPECT_EQ(0u, CBuddyClientSend::RequestCreateInstantSupport(0, false, {}));
    klhelper::InstantSupportData data;
    EXPECT_EQ(0u, CBuddyClientSend::RequestModifyInstantSupport(data, 0x8));
    data.identifier = klhelper::SupportSessionIdentifier(5);
    EXPECT_EQ(0u, CBuddyClientSend::RequestModifyInstantSupport(data, 0));
    // No machine ID yet: the temporary contact cannot sign in.
    EXPECT_EQ(0u, CBuddyClientSend::PockethelpAccountLogin());
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(0u, CBuddyClientReceive::PendingRequestCount());
}

TEST_F(CBuddyClientSendTest, OneTimeOutTenSecondsAfterTheLastRequestGivesUpBoth)
{
    int dropped = 0;
    CBuddyClientSend::QueryInstantSupport(1, {}, [&] { ++dropped; });
    m_server.AdvanceClock(std::chrono::milliseconds(4000));
    CBuddyClientSend::QueryInstantSupport(2, {}, [&] { ++dropped; });
    m_server.AdvanceClock(std::chrono::milliseconds(9999));
    EXPECT_EQ(0, dropped);
    EXPECT_EQ(2u, CBuddyClientReceive::PendingRequestCount());
    m_server.AdvanceClock(std::chrono::milliseconds(1));
    EXPECT_EQ(2, dropped);
    EXPECT_EQ(0u, CBuddyClientReceive::PendingRequestCount());
}

TEST_F(CBuddyClientSendTest, AnAnswerCallsItsRequestsCallbackOnceAndUnknownNumbersNothing)
{
    m_server.sessions[7] = {1, 5, L""};
    int answers = 0;
    CBuddyClientSend::QueryInstantSupport(
        7,
        [&](const klbuddytypes::BuddyResponse& response, const klhelper::InstantSupportData& data)
        {
            ++answers;
            EXPECT_TRUE(response.Succeeded());
            EXPECT_EQ(132, response.requestType);
            EXPECT_EQ(7, data.identifier.GetNumber());
        });
    m_server.Pump();
    const klhelper::BCommand request = m_server.Requests().at(0);
    m_server.AnswerRequest(request);
    klhelper::BCommand stranger(157);
    stranger.AddParamUInt(1, 0xdead);
    CBuddyClientReceive::ProcessCommand(stranger);
    EXPECT_EQ(1, answers);
}

}  // namespace
