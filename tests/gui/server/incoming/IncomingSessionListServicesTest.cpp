#include "gui/server/incoming/IncomingSessionListServices.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/wire/ipc/IncomingServiceCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/session/AskConfirmationCommand.h"
#include "gui/server/CServerThreadInfo.h"
#include "tests/gui/server/IncomingTestSupport.h"

namespace kltest
{
namespace incoming_rows_test
{

using klhelper::ParticipantIdentifier;

constexpr std::uint32_t kRowsSessionID = 200;

class IncomingRowServicesTest : public IncomingFixture
{
protected:
    IncomingRowServicesTest() { klgui::FillIncomingSessionListServices(services); }

    klgui::SessionListServices services;
};

// What the participant list's rows get of an incoming session: the session
// by its ID, its actions only for an incoming session object, a
// confirmation request to the partner, and the partner's input switched off
// at once.
TEST_F(IncomingRowServicesTest, TheRowsReachTheIncomingSessionObject)
{
    const auto session = Announce(kRowsSessionID);
    ASSERT_TRUE(session);
    endpoint->TakeSent();
    EXPECT_EQ(services.findIncomingSession(kRowsSessionID), session);
    EXPECT_EQ(services.findIncomingSession(kRowsSessionID + 1), nullptr);
    EXPECT_FALSE(services.anyIncomingFileTransfer());
    EXPECT_EQ(services.incomingSessionActions(nullptr), nullptr);

    const auto actions = services.incomingSessionActions(session);
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->GetLocalRemoteControl(),
              session->GetLocalAccessControl().GetRemoteControl());
    EXPECT_EQ(actions->GetAppliedRemoteControl(),
              session->GetAppliedAccessControl().GetRemoteControl());

    const ParticipantIdentifier partner(9, 77);
    EXPECT_TRUE(
        actions->SendAccessControlRequest(3, partner, klhelper::InvalidParticipantIdentifier));
    const auto requests = TakeSentOf(klhelper::askconfirmation::kType, 4);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command.GetParamUInt(klhelper::askconfirmation::kParamSubject).second,
              3u);
    EXPECT_EQ(requests[0].command.GetParamUInt(252).second, kRowsSessionID);
    EXPECT_FALSE(requests[0].command.HasParam(3));

    actions->SetPartnerInputDisabled(true);
    EXPECT_TRUE(actions->IsPartnerInputDisabled());
    namespace remotecontrolchange = klhelper::incomingservice::remotecontrolchange;
    const auto changes = TakeSentOf(remotecontrolchange::kType, 2);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].command.GetParamUInt(remotecontrolchange::kRestriction).second, 2u);
    EXPECT_EQ(changes[0].command.GetParamUInt(klhelper::ipclink::ParamSessionId).second,
              kRowsSessionID);
}

}  // namespace incoming_rows_test
}  // namespace kltest
