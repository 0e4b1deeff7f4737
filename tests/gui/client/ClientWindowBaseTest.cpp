#include <gtest/gtest.h>

#include <memory>

#include "core/wire/BCommand.h"
#include "gui/client/CClient.h"
#include "gui/client/CRemoteDesktop.h"
#include "gui/client/CRemoteDesktopPanel.h"
#include "gui/client/ClientTabBase.h"
#include "gui/client/ClientWindowBase.h"
#include "session/channel/CPseudoSocket.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/support/codec/CodecFixtures.h"

namespace klgui
{
namespace
{
using klhelper::BCommand;

constexpr std::uint32_t kHeadlessSession = 7550;
const klhelper::ParticipantIdentifier kHeadlessPartner(550, kHeadlessSession);

// Without a window layer the session's remote screens live in headless
// tabs: the partner's screen still decodes into a bitmap, and closing the
// tab closes the remote screen like a window would.
class HeadlessClientWindowTest : public kltest::ClientFixture
{
protected:
    HeadlessClientWindowTest() : ClientFixture(kHeadlessSession)
    {
        ClientWindowBase::SetFactory(nullptr);
        client->SetPseudoSocket(socket);
        client->SetParticipantIdentifier(kHeadlessPartner);
    }
    ~HeadlessClientWindowTest() override { ClientWindowBase::SetFactory(nullptr); }

    std::shared_ptr<kltest::TestableClient> client = kltest::TestableClient::Make(param);
};

TEST_F(HeadlessClientWindowTest, APartnersScreenDecodesIntoTheHeadlessPanelUntilTheTabCloses)
{
    client->EnsureRemoteDesktop(3, 1);
    const auto desktop = client->FindRemoteDesktop(3);
    ASSERT_TRUE(desktop);
    ASSERT_TRUE(ClientWindowBase::GetCurrent());
    const auto tab = desktop->GetClientTab();
    ASSERT_TRUE(tab);
    EXPECT_NE(tab->GetWindowNumber(), 0);
    EXPECT_EQ(client->GetClientTabs().size(), 1u);

    auto parameters = kltest::PartnerCommand(1);
    parameters->AddParamUInt(0, 8);
    parameters->AddParamUInt(1, 2);
    parameters->AddParamUInt(2, 32);
    parameters->AddParamUInt(246, 3);
    client->Received_KLCommand(parameters);
    auto update = std::make_shared<BCommand>(kltest::ScreenUpdate(2, 0, 0, 1, 0));
    kltest::AddBytes(*update, 5, kltest::Words({0x00FF0000, 0x0000FF00}));
    update->AddParamUInt(246, 3);
    client->Received_KLCommand(update);
    const auto bitmap = desktop->GetPanel()->GetBitmap();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(kltest::PixelAt(*bitmap, 1, 0), 0x0000FF00u);

    // The only remote screen closes through its tab, and with it the session.
    client->CloseRemoteDesktop(desktop, false);
    EXPECT_TRUE(tab->IsClosed());
    EXPECT_FALSE(desktop->GetPanel());
    EXPECT_TRUE(client->GetRemoteDesktops().empty());
    EXPECT_TRUE(client->GetClientTabs().empty());
    EXPECT_TRUE(socket->IsClosed());
}

}  // namespace
}  // namespace klgui
