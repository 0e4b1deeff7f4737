#include "gui/client/controller/OutgoingWhiteboardServices.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/wire/BCommand.h"
#include "gui/widgets/whiteboard/CRenderCommandGenerator.h"
#include "gui/widgets/whiteboard/commands/WhiteboardDrawCommands.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/support/gui/RecordingWhiteboard.h"
#include "tests/support/gui/SideSession.h"

namespace outgoing_whiteboard_services_test
{

using klhelper::ParticipantIdentifier;
namespace Whiteboard = klgui::Whiteboard;

constexpr std::uint32_t kWhiteboardClientSession = 610;

class OutgoingWhiteboardTest : public kltest::ClientFixture
{
protected:
    OutgoingWhiteboardTest() : ClientFixture(kWhiteboardClientSession)
    {
        client->SetPseudoSocket(socket);
        client->SetParticipantIdentifier(partner);
        klgui::SetWhiteboardServices(klgui::MakeOutgoingWhiteboardServices());
        whiteboard->SetSelf(whiteboard);
    }
    ~OutgoingWhiteboardTest() override { klgui::SetWhiteboardServices({}); }

    const ParticipantIdentifier partner{1000001, kWhiteboardClientSession};
    const std::shared_ptr<kltest::TestableClient> client = kltest::TestableClient::Make(param);
    const std::shared_ptr<kltest::RecordingWhiteboard> whiteboard =
        std::make_shared<kltest::RecordingWhiteboard>();
};

// The whiteboard of an outgoing session hands its generator to the
// session, whose remote screen feeds it; a stroke goes to the partner.
TEST_F(OutgoingWhiteboardTest, TheSessionKeepsTheWhiteboardsGeneratorAndItDrawsForThePartner)
{
    whiteboard->AddSession(client);
    whiteboard->CreateRenderCommandGenerator();
    const auto generator = client->GetWhiteboardStrokeGenerator();
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator, whiteboard->GetRenderCommandGenerator());

    endpoint->TakeSent();
    generator->SetTool(Whiteboard::kPencil, whiteboard->GetToolProperties(Whiteboard::kPencil));
    generator->MouseDown(10, 20);
    generator->MouseDragged(30, 40);
    const auto sent = TakeSentOf(60, 4);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(sent[0].GetParam(247)), partner);
    const klgui::CDrawLineCommand line(sent[0]);
    EXPECT_EQ(line.GetStartPoint().x, 10);
    EXPECT_EQ(line.GetEndPoint().y, 40);
}

// An incoming session keeps no generator.
TEST_F(OutgoingWhiteboardTest, AnIncomingSessionTakesNoGenerator)
{
    auto incomingParam = klshared::CreateConnectParam(nullptr, false);
    incomingParam->sessionID = kWhiteboardClientSession + 1;
    const auto incoming =
        kltest::SideSession::MakeWithChannel(incomingParam, klgui::kSessionKindIncoming);
    const auto services = klgui::MakeOutgoingWhiteboardServices();
    EXPECT_FALSE(services.installGenerator(
        incoming, std::make_shared<klgui::CRenderCommandGenerator>(
                      std::weak_ptr<klgui::CServerClientBaseGUI>(incoming))));
    EXPECT_EQ(services.partnerParticipant(incoming), klhelper::InvalidParticipantIdentifier);
}

}  // namespace outgoing_whiteboard_services_test
