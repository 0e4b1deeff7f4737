#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/observers/CActivityObserver.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/ConnectionInformationFields.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/controller/ClientRemoteState.h"
#include "gui/client/controller/ClientSessionHistory.h"
#include "gui/client/controller/ClientWindowValues.h"
#include "gui/client/controller/ObservableValue.h"
#include "ipc/desktop/DesktopAnnouncements.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/media/SessionMedia.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/records/TQualitySettingsStruct.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/FakeMessageBoxInterface.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"
#include "tests/support/media/RecordingRemoteAudioReceiver.h"

namespace klgui
{
namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
using Sent = kltest::FakeIpcEndpoint::Sent;
namespace connectioninfo = klshared::connectioninfo;

constexpr std::uint32_t kInfoSession = 7530;
const ParticipantIdentifier kInfoPartner(300, kInfoSession);

std::shared_ptr<BCommand> PartnerInfo()
{
    auto info = kltest::PartnerCommand(7);
    kltest::AddSender(*info, kInfoPartner);
    info->AddParamUInt(75, 1000);
    info->AddParamUInt(76, 800);
    return info;
}

class CClientConnectionInfoTest : public kltest::ClientFixture
{
protected:
    CClientConnectionInfoTest() : ClientFixture(kInfoSession)
    {
        client->AttachPseudoSocket(socket, false);
    }

    std::vector<BCommand> InfosSent() { return TakeSentOf(7, 4); }

    std::shared_ptr<kltest::TestableClient> client = kltest::TestableClient::Make(param);
};

TEST_F(CClientConnectionInfoTest, TheQualityModeSetsColoursCompressionAndSendsOnlyChanges)
{
    struct Case
    {
        const char* name;
        std::uint32_t mode;
        std::int32_t colors;
        std::int32_t compression;
        std::uint32_t expectedColors;
        std::uint32_t expectedCompression;
        bool unknown;
    };
    const Case cases[] = {
        {"custom with nothing chosen", 3, 0, 0, 8, 95, false},
        {"custom", 3, 16, 50, 16, 50, false},
        {"best quality", 1, 8, 10, 32, 95, false},
        {"speed", 2, 32, 0, 8, 95, false},
        {"unknown", 7, 32, 0, 8, 95, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log(klhelper::LogLevelError);
        CClient::QualityRequest request;
        request.mode = c.mode;
        request.colors = c.colors;
        request.compression = c.compression;
        request.remoteCursor = true;
        client->SetQualityMode(request, true);
        const auto quality = client->GetQualitySettings();
        EXPECT_EQ(quality.Colors, c.expectedColors);
        EXPECT_EQ(quality.Compression, c.expectedCompression);
        EXPECT_EQ(log.Contains("Unknown QualityMode: 7"), c.unknown);
        EXPECT_EQ(InfosSent().size(), 1u);
        // The same request again changes nothing and sends nothing.
        client->SetQualityMode(request, true);
        EXPECT_TRUE(InfosSent().empty());
    }
}

// The session starts with the quality of its mode, and its answer to the
// partner's information carries it: colours and compression by mode,
// wallpaper removal only when the partner removes its wallpaper.
TEST_F(CClientConnectionInfoTest, TheQualityModeAtStartIsWhatTheFirstInformationCarries)
{
    namespace keys = klshared::UserSettingsKeys;
    struct Case
    {
        std::uint32_t mode;
        bool partnerRemovesWallpaper;
        std::uint32_t colors;
        std::uint32_t compression;
        bool removeWallpaper;
    };
    const Case cases[] = {
        {0, true, 8, 70, true},    {1, true, 32, 95, true}, {2, true, 8, 70, true},
        {3, true, 16, 70, true},   {4, true, 8, 70, true},  {1, false, 32, 95, false},
        {3, false, 16, 70, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", partner removes wallpaper "
                                        << c.partnerRemovesWallpaper);
        const auto set = [this](const wchar_t* key, const klhelper::PropertyValue& value)
        { settings->SetProperty(key, value, true, klhelper::ChangedByLogic); };
        set(keys::Remote_QualityMode, klhelper::PropertyValue(static_cast<int>(c.mode)));
        set(keys::Remote_Colors, klhelper::PropertyValue(16));
        set(keys::Remote_Compression, klhelper::PropertyValue(70));
        set(keys::Remote_RemoveWallpaper, klhelper::PropertyValue(true));
        set(keys::Remote_DisableGuiAnimations, klhelper::PropertyValue(true));
        set(keys::Remote_UseHooks, klhelper::PropertyValue(false));
        set(keys::Remote_UseAeroGlass, klhelper::PropertyValue(true));
        set(keys::Remote_UseVideoCodec, klhelper::PropertyValue(false));
        set(keys::Remote_RemoteCursor, klhelper::PropertyValue(true));
        param->SetConnectionMode(1);
        // The end of the session before closed its channel.
        socket = klshared::CPseudoSocket::Create();
        socket->SetSocketID(kInfoSession);
        auto session = kltest::TestableClient::Make(param);
        session->AttachPseudoSocket(socket, false);
        session->Init();
        // Nothing goes out before the partner is known.
        EXPECT_TRUE(InfosSent().empty());

        auto info = PartnerInfo();
        kltest::AddFlagParam(*info, connectioninfo::kParamRemovesWallpaper,
                             c.partnerRemovesWallpaper);
        session->Received_KLCommand(info);
        const auto sent = endpoint->TakeSent();
        const auto answers = kltest::SentOf(sent, 7, 4);
        ASSERT_EQ(answers.size(), 1u);
        klshared::TQualitySettingsStruct read;
        read.ReadFromInfoCommand(answers[0].command);
        EXPECT_EQ(read.QualityMode, c.mode);
        EXPECT_EQ(read.Colors, c.colors);
        EXPECT_EQ(read.Compression, c.compression);
        EXPECT_EQ(read.RemoveWallpaper, c.removeWallpaper);
        EXPECT_TRUE(read.DisableGuiAnimations);
        EXPECT_FALSE(read.UseHooks);
        EXPECT_TRUE(read.UseAeroGlass);
        EXPECT_FALSE(read.UseVideoCodec);
        EXPECT_EQ(answers[0].command.GetParamUChar(connectioninfo::kParamRemoteCursor).second, 1);
        // The service learns the mode too.
        const auto values = kltest::SentOf(sent, 13, 2);
        EXPECT_TRUE(std::any_of(values.begin(), values.end(),
                                [&](const Sent& value)
                                {
                                    return value.command.GetParamUInt(1).second == 57 &&
                                           value.command.GetParamINT64(2).second ==
                                               static_cast<std::int64_t>(c.mode);
                                }));
    }
}

TEST_F(CClientConnectionInfoTest, TheFirstInformationMovesThePhaseAndIsAnnounced)
{
    kltest::EventRecorder announced({klshared::EVENT_SERVER_INFO_RECEIVED});
    client->Init();
    klshared::TQualitySettingsStruct quality;
    quality.RemoveWallpaper = true;
    client->SetQualitySettings(quality);

    client->Received_KLCommand(PartnerInfo());
    EXPECT_EQ(client->GetParticipantIdentifier(), kInfoPartner);
    EXPECT_EQ(client->GetActivityObserver()->GetActivities().names,
              std::vector<std::wstring>{L"Remote Display Parameters"});
    // The partner did not say it removes its wallpaper.
    EXPECT_FALSE(client->GetQualitySettings().RemoveWallpaper);

    client->Received_KLCommand(PartnerInfo());
    EXPECT_EQ(client->GetActivityObserver()->GetActivities().names,
              std::vector<std::wstring>{L"Remote Display Parameters"});
    const auto events = announced.Take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].second->GetInt64(klshared::PROPERTY_PARTICIPANT_ID),
              kInfoPartner.ToInt64());
    EXPECT_EQ(events[0].second->GetInt(klshared::PROPERTY_SESSION_ID),
              static_cast<std::int32_t>(kInfoSession));
}

TEST_F(CClientConnectionInfoTest, TheOwnInformationCarriesQualityResolutionAndViewSize)
{
    settings->SetProperty(L"ClientIdOfSession", klhelper::PropertyValue(1000002), true,
                          klhelper::ChangedByLogic);
    settings->SetProperty(L"Username", klhelper::PropertyValue(std::wstring(L"Ben Helper")), true,
                          klhelper::ChangedByLogic);
    client->Received_KLCommand(PartnerInfo());
    client->SetLocalScreenSource([] { return CClient::ViewSize{1920, 1080}; });
    klshared::TQualitySettingsStruct quality;
    quality.QualityMode = 3;
    quality.Colors = 16;
    quality.Compression = 60;
    client->SetQualitySettings(quality);
    endpoint->TakeSent();
    ASSERT_TRUE(client->SendInfo());

    const auto sent = endpoint->TakeSent();
    const Sent* info = nullptr;
    bool qualityReported = false;
    for (const Sent& s : sent)
    {
        if (s.command.GetCommandType() == connectioninfo::kType &&
            s.command.GetParamUChar(254).second == 4)
        {
            info = &s;
        }
        qualityReported |= s.command.GetCommandType() == 13 &&
                           s.command.GetParamUInt(1).second == 57 &&
                           s.command.GetParamINT64(2).second == 3;
    }
    ASSERT_NE(info, nullptr);
    const BCommand& command = info->command;
    EXPECT_TRUE(qualityReported);
    EXPECT_EQ(command.GetParamUInt(245).second, 1u);
    EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(command.GetParam(247)), kInfoPartner);
    EXPECT_EQ(command.GetParamUInt(251).second, 136u);
    klshared::TQualitySettingsStruct read;
    read.ReadFromInfoCommand(command);
    EXPECT_EQ(read, quality);
    EXPECT_EQ(command.GetParamUChar(connectioninfo::kParamRemoteCursor).second, 0);
    EXPECT_EQ(command.GetParamUInt(connectioninfo::kParamResolutionMode).second, 1u);
    EXPECT_EQ(command.GetParamUInt(connectioninfo::kParamWidth).second, 0u);
    EXPECT_EQ(command.GetParamUInt(connectioninfo::kParamHeight).second, 0u);
    // Scaling mode 0 never enlarges the partner's 1000 x 800.
    EXPECT_EQ(command.GetParamUInt(connectioninfo::kParamViewWidth).second, 1000u);
    EXPECT_EQ(command.GetParamUInt(connectioninfo::kParamViewHeight).second, 800u);
    // Who this side is: the partner logs the ID and the user's name.
    EXPECT_EQ(command.GetParamUInt(connectioninfo::kParamClientId).second, 1000002u);
    EXPECT_EQ(command.GetParamString(connectioninfo::kParamUserName).second, L"Ben Helper");
    EXPECT_EQ(command.GetParamUChar(connectioninfo::kParamCapability14),
              std::make_pair(std::uint32_t{1}, std::uint8_t{0}));
}

TEST_F(CClientConnectionInfoTest, ScalingFitsOrShrinksByMode)
{
    const CClient::ViewSize screen{1920, 1056};
    const CClient::ViewSize small{1000, 800};
    const CClient::ViewSize large{3840, 2160};
    EXPECT_DOUBLE_EQ(CClient::ScaleRatio(0, screen, small, small), 1.0);
    EXPECT_DOUBLE_EQ(CClient::ScaleRatio(0, screen, large, large), 1056.0 / 2160);
    EXPECT_DOUBLE_EQ(CClient::ScaleRatio(1, screen, small, small), 1056.0 / 800);
    EXPECT_DOUBLE_EQ(CClient::ScaleRatio(3, screen, large, large), 1056.0 / 2160);
    EXPECT_DOUBLE_EQ(CClient::ScaleRatio(2, screen, large, large), 1.0);

    EXPECT_EQ(client->FitToLocalScreen(1, small).width, 1000);
    client->SetLocalScreenSource([] { return CClient::ViewSize{1920, 1080}; });
    const auto fitted = client->FitToLocalScreen(1, small);
    EXPECT_EQ(fitted.width, 1320);
    EXPECT_EQ(fitted.height, 1056);
}

TEST(ClientRemoteStateTest, AFreshStateSupportsAccessControlAndSignalsEverySet)
{
    ClientRemoteState state;
    EXPECT_TRUE(state.remoteAccessControlSupported().Get());
    EXPECT_TRUE(state.remoteAccessControl2Supported().Get());
    EXPECT_FALSE(state.remoteRebootSupported().Get());
    EXPECT_EQ(state.canChangeScreenResolution().Get(), 2);
    std::vector<std::pair<bool, bool>> heard;
    state.remoteRebootSupported().Changed().connect([&](bool old, bool now)
                                                    { heard.emplace_back(old, now); });
    state.remoteRebootSupported().Set(false);
    state.remoteRebootSupported().Set(true);
    EXPECT_EQ(heard, (std::vector<std::pair<bool, bool>>{{false, false}, {false, true}}));
}

TEST_F(CClientConnectionInfoTest, ThePartnersInformationFillsTheRemoteState)
{
    auto info = PartnerInfo();
    const std::uint8_t yes = 1;
    info->AddParam(connectioninfo::kParamRemoteRebootSupported, &yes, 1);
    info->AddParam(connectioninfo::kParamAutoLockOnSessionEnd, &yes, 1);
    info->AddParam(connectioninfo::kParamAccessControl2Supported, &yes, 1);
    info->AddParamUInt(connectioninfo::kParamWinEventUIControlEvents, 7);
    client->Received_KLCommand(info);
    const auto state = client->GetClientRemoteState();
    EXPECT_TRUE(state->remoteRebootSupported().Get());
    EXPECT_FALSE(state->remoteLogOffSupported().Get());
    EXPECT_TRUE(state->autoLockWorkstationSupported().Get());
    EXPECT_TRUE(state->autoLockOnSessionEnd().Get());
    EXPECT_EQ(state->remoteWinEventUIControlEvents().Get(), 7);
    // No parameter 15: an old partner without access control.
    EXPECT_FALSE(state->remoteAccessControlSupported().Get());
    EXPECT_FALSE(state->remoteAccessControl2Supported().Get());
}

// What the supported side's desktop process tells the partner offers the
// partner this computer's sound; a partner that says nothing of it offers
// none, and one that takes the offer back stops what plays of it.
TEST_F(CClientConnectionInfoTest, TheDesktopProcesssInformationOffersTheComputersSound)
{
    const auto receiver = std::make_shared<kltest::RecordingRemoteAudioReceiver>();
    client->SetRemoteAudioReceiver(receiver);
    const auto state = client->GetClientRemoteState();
    client->Received_KLCommand(PartnerInfo());
    EXPECT_FALSE(state->remoteAudioSupported().Get());
    auto information =
        std::make_shared<BCommand>(klshared::MakeConnectionInformation(kInfoPartner, *settings));
    information->SetParticipantIdentifier(kInfoPartner);
    client->Received_KLCommand(information);
    EXPECT_TRUE(state->remoteAudioSupported().Get());
    // With the common capabilities the partner has access control.
    EXPECT_TRUE(state->remoteAccessControlSupported().Get());

    client->EnableRemoteAudio();
    ASSERT_TRUE(receiver->enabled);
    // Information without the parameter changes nothing.
    client->Received_KLCommand(PartnerInfo());
    EXPECT_TRUE(receiver->enabled);
    EXPECT_TRUE(client->IsRemoteAudioEnabled());
    auto withdrawn = PartnerInfo();
    const std::uint8_t no = 0;
    withdrawn->AddParam(connectioninfo::kParamSendsRemoteAudio, &no, 1);
    client->Received_KLCommand(withdrawn);
    EXPECT_FALSE(state->remoteAudioSupported().Get());
    EXPECT_FALSE(receiver->enabled);
    EXPECT_FALSE(client->IsRemoteAudioEnabled());
}

// The partner's boxes of this file are answered by a test interface.
class ConnectionInfoBoxesTest : public CClientConnectionInfoTest
{
protected:
    ConnectionInfoBoxesTest() : boxes(endpoint)
    {
        endpoint->SetConnectedPeerTypes(3);
        boxes.ReceiveLocally();
    }
    // The session's boxes close with it, while the interface still hears.
    ~ConnectionInfoBoxesTest() override { client.reset(); }

    std::shared_ptr<BCommand> WithFlag(std::shared_ptr<BCommand> info, std::uint8_t number,
                                       bool value = true)
    {
        const std::uint8_t byte = value ? 1 : 0;
        info->AddParam(number, &byte, 1);
        return info;
    }
    // The input permissions (17) sent to the partner.
    std::vector<std::uint32_t> Permissions()
    {
        std::vector<std::uint32_t> sent;
        for (const BCommand& command : TakeSentOf(17, 4))
        {
            sent.push_back(command.GetParamUInt(0).second);
        }
        return sent;
    }

    kltest::FakeMessageBoxInterface boxes;
};

TEST_F(ConnectionInfoBoxesTest, AnOldPartnerIsToldOnceAndTheOwnRecordDecidesTheInput)
{
    client->SetOwnAccessControl(
        klclientbase::RCAccessControl(klclientbase::RCAccessControl::kCustomProfile)
            .SetRemoteControl(klclientbase::AccessAfterConfirmation));
    client->Received_KLCommand(PartnerInfo());
    client->Received_KLCommand(PartnerInfo());
    const auto requests = boxes.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].GetParamString(18).second, L"IDS_PARTNER_HAS_OLD_VERSION_CAPTION");
    EXPECT_EQ(requests[0].GetParamString(19).second, L"IDS_REMOTESUPPORT_PARTNER_OLD_VERSION");
    EXPECT_FALSE(client->IsInputAllowed());
    EXPECT_EQ(client->GetAccessControl().GetRemoteControl(), klclientbase::AccessAfterConfirmation);

    // A partner with access control but without its second version is
    // asked to show its screen without confirmation; continuing allows it.
    struct Case
    {
        int answer;
        bool viewAllowed;
        bool closed;
    };
    for (const Case& c : {Case{0, true, false}, Case{1, false, true}})
    {
        SCOPED_TRACE(c.answer);
        auto caseSocket = klshared::CPseudoSocket::Create();
        caseSocket->SetSocketID(kInfoSession);
        auto session = kltest::TestableClient::Make(param);
        session->AttachPseudoSocket(caseSocket, false);
        session->SetOwnAccessControl(
            klclientbase::RCAccessControl(klclientbase::RCAccessControl::kCustomProfile)
                .SetAllowPartnerViewDesktop(klclientbase::AccessAfterConfirmation));
        session->UpdateConnectionAccess();
        boxes.AnswerAtOnce(c.answer);
        const std::size_t before = boxes.Requests().size();
        session->Received_KLCommand(WithFlag(PartnerInfo(), 15));
        ASSERT_EQ(boxes.Requests().size(), before + 1);
        EXPECT_EQ(boxes.Requests().back().GetParamString(19).second,
                  L"IDS_ACCESS_PARTNER_NOT_SUPPORTS_VIEWDESKTOP");
        EXPECT_FALSE(session->GetClientRemoteState()->remoteAccessControl2Supported().Get());
        EXPECT_FALSE(session->IsAccessPending(6));
        EXPECT_EQ(
            session->GetAccessControl().GetAllowPartnerViewDesktop() == klclientbase::AccessAllowed,
            c.viewAllowed);
        EXPECT_EQ(caseSocket->IsClosed(), c.closed);
        session->CloseAllMessageBoxes();
    }
}

TEST_F(ConnectionInfoBoxesTest, ThePartnersBlackScreenIsSwitchedOffEveryOtherReturn)
{
    const auto state = [this](std::uint32_t value, bool noRefresh = false)
    {
        auto info = WithFlag(WithFlag(PartnerInfo(), 15), 20);
        info->AddParamUInt(9, value);
        if (noRefresh)
        {
            WithFlag(info, 40);
        }
        client->Received_KLCommand(info);
    };
    client->SetOwnAccessControl(
        klclientbase::RCAccessControl(klclientbase::RCAccessControl::kCustomProfile)
            .SetAllowDisableRemoteInput(klclientbase::AccessAllowed));
    client->UpdateConnectionAccess();
    TakeSentOf(17, 4);
    EXPECT_FALSE(client->GetClientRemoteState()->remotePartnerInputSwitchable().Get());
    state(2);
    EXPECT_EQ(client->GetClientRemoteState()->remotePartnerInputState().Get(), 2);
    // A partner that tells the state can switch its input, whatever its system.
    EXPECT_TRUE(client->GetClientRemoteState()->remotePartnerInputSwitchable().Get());
    EXPECT_TRUE(client->IsBlackScreenOnDisableInput());
    state(0);
    EXPECT_FALSE(client->IsBlackScreenOnDisableInput());
    const auto first = Permissions();
    state(2);
    state(0);
    const auto second = Permissions();
    // The toggle is the process's: one of two returns sends the round.
    EXPECT_NE(first.empty(), second.empty());
    EXPECT_EQ(first.empty() ? second : first, (std::vector<std::uint32_t>{2, 0}));

    // A request of this side since the last state, or the partner's flag 40,
    // leave the return alone.
    for (int round = 0; round < 2; ++round)
    {
        state(2);
        client->DisableServerInput(1);
        TakeSentOf(17, 4);
        state(0);
        EXPECT_TRUE(Permissions().empty());
        state(2);
        state(0, true);
        EXPECT_TRUE(Permissions().empty());
    }
}

TEST_F(ConnectionInfoBoxesTest, TheInformationIsKeptInTheHistoryAndValue60HasItsDefault)
{
    std::vector<std::wstring> history;
    ClientSessionHistoryServices services;
    services.connectionAdded = [&history](std::uint32_t partnerID, std::uint32_t value1,
                                          std::uint32_t value2, std::uint32_t partnerValue,
                                          const std::wstring& name, const std::wstring&,
                                          const std::wstring&)
    {
        history.push_back(std::to_wstring(partnerID) + L" " + std::to_wstring(value1) + L" " +
                          std::to_wstring(value2) + L" " + std::to_wstring(partnerValue) + L" " +
                          name);
    };
    services.partnerCodeKnown = [&history](std::uint32_t partnerID, bool partnerCode)
    { history.push_back(std::to_wstring(partnerID) + (partnerCode ? L" code" : L" no code")); };
    ClientSessionHistory::Install(services);
    param->partnerID = 123;
    param->historyValue1 = 4;
    param->historyValue2 = 1;
    param->partnerName = L"Ann";

    struct Case
    {
        const char* name;
        std::int32_t partnerMajor;
        int value25;  // -1: absent
        int value60;  // -1: absent
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"sent", 15, 0, 3, 3},          {"new partner, value 25 clear", 15, 0, -1, 5},
        {"value 25 set", 15, 1, -1, 1}, {"value 25 as it starts", 15, -1, -1, 1},
        {"old partner", 6, 0, -1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        param->partnerVersionMajor = c.partnerMajor;
        auto caseSocket = klshared::CPseudoSocket::Create();
        caseSocket->SetSocketID(kInfoSession);
        auto session = kltest::TestableClient::Make(param);
        session->AttachPseudoSocket(caseSocket, false);
        auto info = WithFlag(WithFlag(PartnerInfo(), 15), 20);
        info->AddParamUInt(26, 77);
        if (c.value25 >= 0)
        {
            info->AddParamUInt(25, static_cast<std::uint32_t>(c.value25));
        }
        if (c.value60 >= 0)
        {
            info->AddParamUInt(60, static_cast<std::uint32_t>(c.value60));
        }
        WithFlag(info, 37);
        info->AddParamUInt(69, 12);
        session->Received_KLCommand(info);
        EXPECT_EQ(session->GetPartnerInfoValue60(), c.expected);
        EXPECT_EQ(session->GetPartnerInfoValue69(), 12u);
        EXPECT_TRUE(session->GetPartnerInfoFlag(37));
        EXPECT_FALSE(session->GetPartnerInfoFlag(50));
        // A later information without the value keeps it.
        session->Received_KLCommand(WithFlag(WithFlag(PartnerInfo(), 15), 20));
        EXPECT_EQ(session->GetPartnerInfoValue60(), c.expected);
    }
    ClientSessionHistory::Install({});
    ASSERT_GE(history.size(), 2u);
    EXPECT_EQ(history[0], L"123 4 1 77 Ann");
    EXPECT_EQ(history[1], L"123 no code");
    EXPECT_TRUE(boxes.Requests().empty());
}

}  // namespace
}  // namespace klgui
