#include "gui/server/incoming/IncomingAudioConferenceServices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/wire/BCommand.h"
#include "gui/widgets/audioconference/ConferenceCallCommand.h"
#include "gui/widgets/audioconference/requests/KLWidgetAudioConferenceAcquireLogicBase.h"
#include "gui/widgets/audioconference/requests/KLWidgetAudioConferenceAcquireSessionNumberLogic.h"
#include "gui/widgets/audioconference/requests/KLWidgetAudioConferenceAcquireTelephoneListLogic.h"
#include "session/helpers/ClientInformation.h"
#include "tests/gui/server/IncomingTestSupport.h"

namespace incoming_audio_conference_test
{

class IncomingAudioConferenceTest : public kltest::IncomingFixture
{
protected:
    IncomingAudioConferenceTest()
    {
        klgui::AudioConferenceServices services;
        klgui::FillAudioConferenceServices(services);
        klgui::SetAudioConferenceServices(services);
    }
    ~IncomingAudioConferenceTest() override { klgui::SetAudioConferenceServices({}); }

    // The partner's information with the capabilities of a current client
    // settles the session.
    void Settle(const std::shared_ptr<klgui::CServerThreadInfo>& session)
    {
        auto info = kltest::PartnerCommand(7);
        klshared::AddClientCapabilities(*info);
        FromPartner(session, info);
    }
    // The sessions the conference commands went to, with what they read.
    std::vector<std::pair<std::uint32_t, klgui::ConferenceCallCommand>> Sent48()
    {
        std::vector<std::pair<std::uint32_t, klgui::ConferenceCallCommand>> found;
        for (const auto& sent : TakeSentOf(48, 4))
        {
            found.emplace_back(sent.command.GetParamUInt(252).second,
                               klgui::ReadConferenceCallCommand(sent.command));
        }
        return found;
    }
};

TEST_F(IncomingAudioConferenceTest, StatusNumberAndListReachEverySettledIncomingSession)
{
    Settle(Announce(60));
    Settle(Announce(61));
    Announce(62);  // still being set up: nothing goes to it
    endpoint->TakeSent();

    klgui::KLWidgetAudioConferenceAcquireLogicBase::SendStatusCommand(4);
    auto sent = Sent48();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, 60u);
    EXPECT_EQ(sent[1].first, 61u);
    for (const auto& each : sent)
    {
        EXPECT_EQ(each.second.status, 4u);
    }

    klgui::KLWidgetAudioConferenceAcquireSessionNumberLogic::SendSessionNumber(L"577 215");
    sent = Sent48();
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& each : sent)
    {
        EXPECT_EQ(each.second.sessionNumber, L"577 215");
    }

    klshared::ConferencePhoneNumber entry;
    entry.number = 40;
    entry.texts[klshared::ConferencePhoneNumber::kTelephoneNumber] = L"+43 1 2345 678";
    klgui::KLWidgetAudioConferenceAcquireTelephoneListLogic::SendTelephoneListToPartners(
        {entry, entry});
    sent = Sent48();
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& each : sent)
    {
        ASSERT_EQ(each.second.telephoneList.size(), 2u);
        EXPECT_EQ(
            each.second.telephoneList[1].texts[klshared::ConferencePhoneNumber::kTelephoneNumber],
            L"+43 1 2345 678");
    }
}

}  // namespace incoming_audio_conference_test
