#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/SessionFigureNotices.h"
#include "core/wire/session/RemoteActionCommands.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/controller/ClientRemoteState.h"
#include "gui/widgets/base/WidgetTypes.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/partner/InfoCommandHandlerBase.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/gui/client/RemoteScreenTestSupport.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/FakeMessageBoxInterface.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/RecordingClientTab.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"
#include "tests/support/gui/ManualMainThread.h"
#include "tests/support/gui/RecordingWidget.h"

namespace klgui
{
namespace
{
namespace remoteaction = klshared::remoteaction;
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

constexpr std::uint32_t kNoticeSession = 7810;

struct PartnerFacts
{
    std::wstring version;
    std::wstring updateVersion;
    std::int32_t os;
    std::int32_t logon;
    std::int32_t lock;
};

BCommand InfoCommand(const PartnerFacts& facts)
{
    BCommand info(4, 4, nullptr);
    if (!facts.version.empty())
    {
        info.AddParam(13, facts.version);
    }
    if (!facts.updateVersion.empty())
    {
        info.AddParam(72, facts.updateVersion);
    }
    info.AddParamUInt(19, static_cast<std::uint32_t>(facts.os));
    info.AddParamUInt(41, static_cast<std::uint32_t>(facts.logon));
    info.AddParamUInt(42, static_cast<std::uint32_t>(facts.lock));
    return info;
}

class CClientPartnerNoticesTest : public kltest::ClientFixture
{
protected:
    CClientPartnerNoticesTest() : ClientFixture(kNoticeSession)
    {
        settings->SetProperty(L"Version", klhelper::PropertyValue(std::wstring(L"15.2.100")), true,
                              klhelper::ChangedByLogic);
    }

    std::shared_ptr<kltest::TestableClient> Session()
    {
        auto session = kltest::TestableClient::Make(param);
        session->AttachPseudoSocket(socket, false);
        return session;
    }
};

TEST_F(CClientPartnerNoticesTest, AnUpdateIsOfferedOnlyToAnOlderUnlockedLoggedOnPartner)
{
    struct Case
    {
        const char* name;
        PartnerFacts facts;
        bool available;
    };
    const Case cases[] = {
        {"older major", {L"14.9.1", L"", 1000, 1, 2}, true},
        {"same major, older than the reference", {L"15.1.0", L"15.2.0", 1000, 1, 2}, true},
        {"same major, reference reached", {L"15.2.0", L"15.2.0", 1000, 1, 2}, false},
        {"same version, no reference", {L"15.2.100", L"", 1000, 1, 2}, false},
        {"newer partner", {L"16.0.0", L"", 1000, 1, 2}, false},
        {"home edition", {L"14.9.1 H", L"", 1000, 1, 2}, false},
        {"PH edition", {L"14.9.1 PH", L"", 1000, 1, 2}, false},
        {"PM edition", {L"14.9.1 PM", L"", 1000, 1, 2}, false},
        {"no version", {L"", L"", 1000, 1, 2}, false},
        {"other system without reference", {L"14.9.1", L"", 4096, 1, 2}, false},
        {"other system with reference", {L"14.9.1", L"15.0.0", 4096, 1, 2}, true},
        {"logged off", {L"14.9.1", L"", 1000, 2, 2}, false},
        {"locked", {L"14.9.1", L"", 1000, 1, 1}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto session = Session();
        session->GetPartnerInformation()->ProcessInfoCommand(InfoCommand(c.facts));
        session->UpdateRemoteUpdateAvailable();
        EXPECT_EQ(session->IsRemoteUpdateAvailable(), c.available);
    }
}

// From the start of the session on, the offer follows the partner's
// information and session events.
TEST_F(CClientPartnerNoticesTest, ThePartnersInformationAndSessionEventsChangeTheOffer)
{
    auto session = Session();
    session->Init();
    EXPECT_FALSE(session->IsRemoteUpdateAvailable());
    session->GetPartnerInformation()->ProcessInfoCommand(InfoCommand({L"14.9.1", L"", 1000, 1, 2}));
    ASSERT_TRUE(session->IsRemoteUpdateAvailable());

    // Information that names only a newer version withdraws the offer.
    BCommand newer(4, 4, nullptr);
    newer.AddParam(13, std::wstring(L"15.2.100"));
    session->GetPartnerInformation()->ProcessInfoCommand(newer);
    EXPECT_FALSE(session->IsRemoteUpdateAvailable());
    session->GetPartnerInformation()->ProcessInfoCommand(InfoCommand({L"14.9.1", L"", 1000, 1, 2}));
    ASSERT_TRUE(session->IsRemoteUpdateAvailable());

    const auto event = [&](std::uint32_t code, bool altDeleteDisabled)
    {
        auto state =
            std::make_shared<BCommand>(BCommand(remoteaction::sessionstate::kType, 4, nullptr));
        state->AddParamUInt(remoteaction::sessionstate::kParamEvent, code);
        state->AddParamUInt(remoteaction::sessionstate::kParamAltDeleteDisabled,
                            altDeleteDisabled ? 1 : 0);
        session->Received_KLCommand(state);
    };
    event(7, true);
    EXPECT_FALSE(session->IsRemoteUpdateAvailable());
    EXPECT_TRUE(session->GetClientRemoteState()->remoteControlAltDeleteDisabled().Get());
    event(8, false);
    EXPECT_TRUE(session->IsRemoteUpdateAvailable());
    EXPECT_FALSE(session->GetClientRemoteState()->remoteControlAltDeleteDisabled().Get());
    event(6, false);
    EXPECT_FALSE(session->IsRemoteUpdateAvailable());
}

TEST_F(CClientPartnerNoticesTest, LockOptionsNeedTheirFirstValue)
{
    auto session = Session();
    const auto options = [&](bool withAutoLock, bool autoLock, bool lock)
    {
        auto command =
            std::make_shared<BCommand>(BCommand(remoteaction::lockoptions::kType, 4, nullptr));
        const std::uint8_t first = autoLock ? 1 : 0;
        const std::uint8_t second = lock ? 1 : 0;
        if (withAutoLock)
        {
            command->AddParam(remoteaction::lockoptions::kParamAutoLock, &first, 1);
        }
        command->AddParam(remoteaction::lockoptions::kParamLockSupported, &second, 1);
        session->Received_KLCommand(command);
    };
    ClientRemoteState& state = *session->GetClientRemoteState();
    const bool autoLockBefore = state.autoLockOnSessionEnd().Get();
    const bool lockBefore = state.lockWorkstationSupported().Get();
    options(false, !autoLockBefore, !lockBefore);
    EXPECT_EQ(state.autoLockOnSessionEnd().Get(), autoLockBefore);
    EXPECT_EQ(state.lockWorkstationSupported().Get(), lockBefore);
    options(true, true, true);
    EXPECT_TRUE(state.autoLockOnSessionEnd().Get());
    EXPECT_TRUE(state.lockWorkstationSupported().Get());
}

TEST_F(CClientPartnerNoticesTest, ReconnectingIsMarkedOnceAndClearedOnce)
{
    auto session = Session();
    EXPECT_FALSE(session->IsReconnecting());
    session->SetReconnecting(ParticipantIdentifier(1, kNoticeSession));
    session->SetReconnecting(ParticipantIdentifier(1, kNoticeSession));
    EXPECT_TRUE(session->IsReconnecting());
    session->SetReconnected();
    EXPECT_FALSE(session->IsReconnecting());
    session->SetReconnected();
    EXPECT_FALSE(session->IsReconnecting());
}

TEST_F(CClientPartnerNoticesTest, AWhiteboardCommandReachesOnlyThisSessionsWhiteboards)
{
    kltest::ManualMainThread mainThread;
    kltest::RecordingWidgetFactory factory;
    const auto manager = CWidgetManager::GetInstance();
    const std::string drawn = "Widget 128: ReceivedDrawCommand not implemented";
    auto session = Session();
    auto otherParam = klshared::CreateConnectParam(nullptr, false);
    otherParam->sessionID = kNoticeSession + 1;
    const auto other = kltest::TestableClient::Make(otherParam);
    const auto whiteboard = [](std::uint8_t type)
    { return std::make_shared<BCommand>(BCommand(type, 4, nullptr)); };

    {
        // Without a whiteboard of its own the drawing is not taken, and
        // none is made for it.
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        ASSERT_TRUE(
            manager->CreateClientWidget(kWidgetTypeWhiteboard, other, false, false, false, false));
        ASSERT_TRUE(
            manager->CreateClientWidget(kWidgetTypeChat, session, false, false, false, false));
        session->Received_KLCommand(whiteboard(60));
        EXPECT_EQ(log.CountContaining("Widget 128:"), 0u);
        EXPECT_EQ(log.CountContaining("Widget 1:"), 0u);
        EXPECT_EQ(factory.MadeCount(), 2u);
    }
    {
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        ASSERT_TRUE(manager->CreateClientWidget(kWidgetTypeWhiteboard, session, false, false, false,
                                                false));
        session->Received_KLCommand(whiteboard(60));
        EXPECT_EQ(log.CountContaining(drawn), 1u) << "the other session's whiteboard stays out";
        EXPECT_EQ(log.CountContaining("Widget 1:"), 0u);
    }
    CWidgetManager::ReleaseInstance();
}

TEST_F(CClientPartnerNoticesTest, ARestoreAnnouncementIsHandedOnOnlyForThePartner)
{
    param->partnerID = 123456789;
    param->supportKind = 3;
    struct Case
    {
        const char* name;
        bool withID;
        std::uint32_t namedID;
        bool withValue;
        bool withFlags;
        bool handed;
        std::uint32_t flags;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"nothing named: the partner, flags 1", false, 0, false, false, true, 1, 0},
        {"the partner named", true, 123456789, true, true, true, 0, 77},
        {"another ID named", true, 987654321, true, true, false, 0, 0},
        {"ID 0 named", true, 0, false, false, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto session = Session();
        std::vector<CClient::RestoreRequest> handed;
        session->SetRestoreRequestSink([&](const CClient::RestoreRequest& request)
                                       { handed.push_back(request); });
        auto announcement =
            std::make_shared<BCommand>(BCommand(remoteaction::restorerequest::kType, 4, nullptr));
        if (c.withID)
        {
            announcement->AddParamUInt(remoteaction::restorerequest::kParamPartner, c.namedID);
        }
        if (c.withValue)
        {
            announcement->AddParamUInt(remoteaction::restorerequest::kParamRestoreValue, 77);
        }
        if (c.withFlags)
        {
            announcement->AddParamUInt(remoteaction::restorerequest::kParamFlags, 0);
        }
        session->Received_KLCommand(announcement);
        ASSERT_EQ(handed.size(), c.handed ? 1u : 0u);
        if (c.handed)
        {
            EXPECT_EQ(handed[0].partnerID, 123456789u);
            EXPECT_EQ(handed[0].flags, c.flags);
            EXPECT_EQ(handed[0].restoreValue, c.value);
            EXPECT_EQ(handed[0].identifierFlags, 3u);
        }
    }
}

TEST_F(CClientPartnerNoticesTest, CaptureNoticesReachTheRemoteScreenTabs)
{
    using Notices = std::vector<std::pair<int, bool>>;
    struct Case
    {
        std::uint32_t code;
        Notices notices;
    };
    const Case cases[] = {
        {3, {{1, false}}},
        {4, {{1, true}}},
        {128, {{1, true}}},
        {256, {{1, false}}},
        {512, {{3, true}}},
        {1024, {{3, false}}},
        {5, {}},
        {0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        auto session = Session();
        auto screens = {std::make_shared<kltest::RecordingClientTab>(1),
                        std::make_shared<kltest::RecordingClientTab>(3)};
        auto chat = std::make_shared<kltest::RecordingClientTab>(4);
        auto closed = std::make_shared<kltest::RecordingClientTab>(2);
        closed->Close(0);
        for (const auto& tab : screens)
        {
            session->AddClientTab(tab);
        }
        session->AddClientTab(chat);
        session->AddClientTab(closed);
        auto notice =
            std::make_shared<BCommand>(BCommand(remoteaction::capturenotice::kType, 4, nullptr));
        notice->AddParamUInt(remoteaction::capturenotice::kParamCode, c.code);
        session->Received_KLCommand(notice);
        for (const auto& tab : screens)
        {
            EXPECT_EQ(tab->Notices(), c.notices);
        }
        EXPECT_TRUE(chat->Notices().empty());
        EXPECT_TRUE(closed->Notices().empty());
    }
    auto session = Session();
    auto tab = std::make_shared<kltest::RecordingClientTab>(1);
    session->AddClientTab(tab);
    session->Received_KLCommand(
        std::make_shared<BCommand>(BCommand(remoteaction::capturenotice::kType, 4, nullptr)));
    EXPECT_TRUE(tab->Notices().empty());
}

// A remote-control session whose remote screens live in recording tabs
// whose panels post their notices at once.
class PartnerNoticeScreens : public kltest::ClientFixture
{
protected:
    PartnerNoticeScreens() : ClientFixture(kNoticeSession), boxes(endpoint)
    {
        endpoint->SetConnectedPeerTypes(3);
        boxes.ReceiveLocally();
        session->AttachPseudoSocket(socket, false);
        session->SetParticipantIdentifier(kNoticePartner);
        endpoint->TakeSent();
    }

    // Remote screens of the partner's first `count` streams.
    void MakeScreens(int count)
    {
        for (int stream = 1; stream <= count; ++stream)
        {
            session->CreateRemoteDesktop(static_cast<std::uint32_t>(stream), kNoticePartner, 1);
        }
        for (const auto& tab : windows.Tabs())
        {
            tab->GetRemoteDesktopPanel()->SetMainThreadPoster([](std::function<void()> work)
                                                              { work(); });
        }
    }
    std::vector<std::vector<std::string>> TabNotices() const
    {
        std::vector<std::vector<std::string>> all;
        for (const auto& tab : windows.Tabs())
        {
            all.push_back(tab->Notices());
        }
        return all;
    }
    std::shared_ptr<klhelper::BCommand> SecureDesktop(bool started)
    {
        auto command =
            std::make_shared<BCommand>(BCommand(remoteaction::securedesktop::kType, 4, nullptr));
        const std::uint8_t value = started ? 1 : 0;
        command->AddParam(remoteaction::securedesktop::kParamStarted, &value, 1);
        return command;
    }
    // The session values reported to the network side.
    std::vector<std::uint32_t> SessionValues()
    {
        std::vector<std::uint32_t> keys;
        for (const BCommand& value : TakeSentOf(klhelper::sessionstatistics::kType, 2))
        {
            keys.push_back(value.GetParamUInt(klhelper::ipccontrol::statisticsvalue::kSlot).second);
        }
        return keys;
    }

    static inline const ParticipantIdentifier kNoticePartner{610, kNoticeSession};
    kltest::ScopedScreenWindows windows;
    kltest::FakeMessageBoxInterface boxes;
    std::shared_ptr<kltest::TestableClient> session = kltest::TestableClient::Make(param);
};

TEST_F(PartnerNoticeScreens, ASecureDesktopWithoutARemoteScreenEndsTheSessionWithABox)
{
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    session->Received_KLCommand(SecureDesktop(true));
    EXPECT_EQ(SessionValues(), std::vector<std::uint32_t>{61});
    EXPECT_TRUE(log.Contains("remote: secure desktop start"));
    EXPECT_TRUE(socket->IsClosed());
    ASSERT_EQ(boxes.Requests().size(), 1u);
    const BCommand box = boxes.Requests().back();
    EXPECT_EQ(box.GetParamString(18).second, L"IDS_CONNECT_CONNECTION_FAILED");
    EXPECT_EQ(box.GetParamString(19).second,
              L"IDS_CLIENT_CONNECTION_CLOSED_BECAUSE_PARTNERS_DESKTOP_NOT_AVAILABLE");
    // The box tells why the session ended: closing the session's own boxes
    // leaves it open.
    session->CloseAllMessageBoxes();
    EXPECT_TRUE(boxes.Closed().empty());
}

TEST_F(PartnerNoticeScreens, ASecureDesktopOverARemoteScreenKeepsTheSession)
{
    MakeScreens(1);
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    session->Received_KLCommand(SecureDesktop(true));
    session->Received_KLCommand(SecureDesktop(false));
    EXPECT_EQ(SessionValues(), std::vector<std::uint32_t>{61});
    EXPECT_TRUE(log.Contains("remote: secure desktop start"));
    EXPECT_TRUE(log.Contains("remote: secure desktop finished"));
    EXPECT_FALSE(socket->IsClosed());
    EXPECT_TRUE(boxes.Requests().empty());
    // The panel shows nothing for the secure desktop itself.
    EXPECT_EQ(TabNotices(), std::vector<std::vector<std::string>>{{}});
}

TEST_F(PartnerNoticeScreens, ReconnectingShowsOnTheFirstScreenAndEndsOnEveryScreen)
{
    MakeScreens(2);
    // Another participant of the session reconnecting changes no screen.
    session->SetReconnecting(ParticipantIdentifier(611, kNoticeSession));
    EXPECT_EQ(TabNotices(), (std::vector<std::vector<std::string>>{{}, {}}));
    session->SetReconnecting(kNoticePartner);
    session->SetReconnecting(klhelper::InvalidParticipantIdentifier);
    EXPECT_EQ(TabNotices(),
              (std::vector<std::vector<std::string>>{{"reconnect shown", "reconnect shown"}, {}}));
    session->SetReconnected();
    EXPECT_FALSE(session->IsReconnecting());
    // Also when the flag was clear already.
    session->SetReconnected();
    EXPECT_EQ(TabNotices(),
              (std::vector<std::vector<std::string>>{
                  {"reconnect shown", "reconnect shown", "reconnect hidden", "reconnect hidden"},
                  {"reconnect hidden", "reconnect hidden"}}));
}

}  // namespace
}  // namespace klgui
