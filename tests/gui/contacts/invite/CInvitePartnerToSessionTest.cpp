#include "gui/contacts/invite/CInvitePartnerToSession.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/master/MasterMessageFields.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "gui/contacts/invite/InvitationCommands.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/mainwindow/boxes/CMessageBoxController.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/mainwindow/boxes/MessageBoxContent.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/SettingsTestHome.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
using Invitations = CInvitePartnerToSession;
namespace dataforpartner = klhelper::ipccontrol::dataforpartner;
namespace nearbyrequest = klshared::nearbyaccess::request;

constexpr std::uint32_t kOwnMachine = 1000077;
constexpr std::uint32_t kAskingMachine = 1000088;
constexpr std::uint32_t kOwnAccount = 3000077;

// One interface's invitations over recording services.
class InvitationUnitTest : public ::testing::Test
{
protected:
    InvitationUnitTest()
    {
        MessageBoxEnvironment::Set({nullptr, m_timers});
        m_account.accountID = kOwnAccount;
        m_account.displayName = L"Own Name";
        m_account.loginName = L"own@example.org";
        m_account.pictureBaseURL = "https://pictures.example/own";
        InvitationServices services;
        services.sendToService = [this](BCommand& command)
        {
            m_sent.push_back(command);
            return true;
        };
        services.sendNearby = [this](std::uint32_t partner, const BCommand& command,
                                     std::function<void(int, const BCommand&)> handler)
        {
            m_nearbyPartner = partner;
            m_sent.push_back(command);
            m_nearbyHandler = std::move(handler);
        };
        services.ownMachineID = [] { return kOwnMachine; };
        services.signedInAccount = [this] { return m_account; };
        services.settings = [this] { return m_settings; };
        services.timers = m_timers;
        services.makeMessageBox =
            [this](const std::wstring& title, const std::wstring& text, int type1, int type2)
        {
            auto box = std::make_shared<CMessageBoxImpl>(title, text, type1, type2, 0, 0, 0, 0);
            m_boxes.push_back(box);
            return std::static_pointer_cast<klshared::IMessageBox>(box);
        };
        services.notify = [this](const std::wstring& text, std::uint32_t, bool)
        { m_notices.push_back(text); };
        services.isVideoChatRunning = [this](bool) { return m_videoChatRunning; };
        services.inviteIntoVideoChat = [this](std::uint32_t machine)
        {
            m_invitedBack.push_back(machine);
            return true;
        };
        services.removePendingVideoPartner = [this](std::uint32_t partner)
        { m_removedTiles.push_back(partner); };
        m_invitations = std::make_shared<Invitations>(services);
    }
    ~InvitationUnitTest() override
    {
        m_invitations.reset();
        MessageBoxEnvironment::Set({});
    }

    static BCommand Request(std::uint32_t kind, std::uint32_t number = 501)
    {
        BCommand request(Invitations::kParticipantRequestType, 3, nullptr);
        request.AddParamUInt(invitation::kReqNumber, number);
        request.AddParam(invitation::kReqSecondText, std::wstring(L"asker@example.org"));
        request.AddParam(invitation::kReqDisplayName, std::wstring(L"Asker"));
        request.AddParamUInt(invitation::kReqMeetingNumber, 77);
        request.AddParamUInt(invitation::kReqAskingMachine, kAskingMachine);
        request.AddParamUInt(invitation::kReqCapabilities, Invitations::kMeetingCapabilities);
        request.AddParamUInt(invitation::kReqBoxTimeout, 20);
        request.AddParamUInt(invitation::kReqAccount, 3000088);
        request.AddParam(invitation::kReqPictureURL, std::string("https://elsewhere.example/x"));
        request.AddParamUInt(invitation::kReqKind, kind);
        return request;
    }
    std::shared_ptr<klplatform::HeadlessWindow> OpenBox() const
    {
        for (const auto& box : m_boxes)
        {
            if (box->IsVisible())
            {
                return box->GetContent()->GetController()->GetWindow();
            }
        }
        return nullptr;
    }
    // The answer codes sent so far.
    std::vector<std::uint32_t> Answers() const
    {
        std::vector<std::uint32_t> codes;
        for (const BCommand& sent : m_sent)
        {
            if (sent.GetCommandType() == klhelper::mastermessage::kType)
            {
                EXPECT_EQ(Invitations::kAnswerMessageKind,
                          sent.GetParamUInt(invitation::kMsgKind).second);
                EXPECT_EQ(kOwnMachine, sent.GetParamUInt(invitation::kMsgOwnID).second);
                EXPECT_EQ(kAskingMachine, sent.GetParamUInt(invitation::kMsgAskingID).second);
                const BCommand answer =
                    klhelper::DeserializeBCommand(sent.GetParam(invitation::kMsgAnswer));
                codes.push_back(answer.GetParamUInt(invitation::kAnsCode).second);
            }
        }
        return codes;
    }
    static std::string Text(const wchar_t* id)
    {
        return klhelper::WStringToUtf8(TranslateStringID(id));
    }

    kltest::SettingsTestHome m_home;
    std::shared_ptr<kltest::ManualTimerSource> m_timers =
        std::make_shared<kltest::ManualTimerSource>();
    klbuddytypes::tAccountProperties m_account;
    InvitationSettings m_settings;
    bool m_videoChatRunning = false;
    std::vector<BCommand> m_sent;
    std::uint32_t m_nearbyPartner = 0;
    std::function<void(int, const BCommand&)> m_nearbyHandler;
    std::vector<std::shared_ptr<CMessageBoxImpl>> m_boxes;
    std::vector<std::wstring> m_notices;
    std::vector<std::uint32_t> m_invitedBack;
    std::vector<std::uint32_t> m_removedTiles;
    std::shared_ptr<Invitations> m_invitations;
};

TEST_F(InvitationUnitTest, TheRequestCarriesTheAccountAndLeavesAsDataForThePartner)
{
    CMeetingPocketmeet::Invitation invitation;
    invitation.meetingNumber = 4711;
    invitation.meetingPassword = L"pw";
    invitation.partnerID = 1234567;
    invitation.receiverAccountID = 3000099;
    invitation.supportSession = klhelper::SupportSessionIdentifier(42);
    const std::uint32_t number = CMeetingPocketmeet::InvitePartner(*m_invitations, invitation);
    ASSERT_NE(0u, number);
    EXPECT_EQ(number, m_invitations->GetLastRequestID());
    ASSERT_EQ(1u, m_sent.size());
    const BCommand& outer = m_sent.front();
    EXPECT_EQ(Invitations::kDataForPartnerType, outer.GetCommandType());
    EXPECT_EQ(1, outer.GetParamUChar(BCommand::kParamCommandClass).second);
    EXPECT_EQ(kOwnAccount, outer.GetParamUInt(dataforpartner::kSenderAccount).second);
    EXPECT_EQ(1234567u, outer.GetParamUInt(dataforpartner::kPartner).second);
    EXPECT_EQ(number, outer.GetParamUInt(dataforpartner::kValue).second);
    EXPECT_EQ(42u, outer.GetParamUInt(dataforpartner::kValue2).second);
    const BCommand inner = klhelper::DeserializeBCommand(outer.GetParam(dataforpartner::kData));
    EXPECT_EQ(Invitations::kParticipantRequestType, inner.GetCommandType());
    EXPECT_EQ(number, inner.GetParamUInt(invitation::kReqNumber).second);
    EXPECT_EQ(L"own@example.org", inner.GetParamString(invitation::kReqSecondText).second);
    EXPECT_EQ(L"Own Name", inner.GetParamString(invitation::kReqDisplayName).second);
    EXPECT_EQ(4711u, inner.GetParamUInt(invitation::kReqMeetingNumber).second);
    EXPECT_EQ(L"pw", inner.GetParamString(invitation::kReqPassword).second);
    EXPECT_EQ(kOwnMachine, inner.GetParamUInt(invitation::kReqAskingMachine).second);
    EXPECT_EQ(L"", inner.GetParamString(invitation::kReqForeignText).second);
    EXPECT_EQ(25u, inner.GetParamUInt(invitation::kReqCapabilities).second);
    EXPECT_EQ(30u, inner.GetParamUInt(invitation::kReqBoxTimeout).second);
    EXPECT_EQ(kOwnAccount, inner.GetParamUInt(invitation::kReqAccount).second);
    EXPECT_EQ("https://pictures.example/own",
              inner.GetParamStringA(invitation::kReqPictureURL).second);
    EXPECT_EQ(2u, inner.GetParamUInt(invitation::kReqKind).second);
    EXPECT_EQ(std::make_pair(1u, false), inner.GetParamBool(invitation::kReqCounterInvitation));
    EXPECT_EQ(3000099u, inner.GetParamUInt(invitation::kReqReceiverAccount).second);

    // A withdrawal stops the wait and tells the partner.
    m_invitations->CancelRequest(number, 1234567, klhelper::SupportSessionIdentifier(42));
    EXPECT_EQ(0u, m_invitations->PendingRequestCount());
    ASSERT_EQ(2u, m_sent.size());
    const BCommand withdrawal =
        klhelper::DeserializeBCommand(m_sent.back().GetParam(dataforpartner::kData));
    EXPECT_EQ(1u, withdrawal.GetParamUInt(invitation::kReqKind).second);
    EXPECT_EQ(number, withdrawal.GetParamUInt(invitation::kReqNumber).second);
    m_timers->Advance(std::chrono::seconds(60));
    EXPECT_FALSE(OpenBox());
}

TEST_F(InvitationUnitTest, APartnerReachableNearbyGetsTheRequestThroughTheSecureChannel)
{
    CMeetingPocketmeet::Invitation invitation;
    invitation.meetingNumber = 4711;
    invitation.partnerID = 1234567;
    invitation.nearbyAccess = klshared::NearbyAccess(2, L"shared");
    const std::uint32_t number = CMeetingPocketmeet::InvitePartner(*m_invitations, invitation);
    ASSERT_EQ(1u, m_sent.size());
    EXPECT_EQ(1234567u, m_nearbyPartner);
    const BCommand& outer = m_sent.front();
    EXPECT_EQ(Invitations::kNearbyRequestType, outer.GetCommandType());
    EXPECT_EQ(Invitations::kNearbyClass, outer.GetParamUChar(BCommand::kParamCommandClass).second);
    EXPECT_EQ(L"shared",
              klshared::NearbyAccess(outer.GetParam(nearbyrequest::kParamAccess)).sharedSecret);
    EXPECT_EQ(number, outer.GetParamUInt(nearbyrequest::kParamRequestNumber).second);
    EXPECT_EQ(number, klhelper::DeserializeBCommand(outer.GetParam(nearbyrequest::kParamInvitation))
                          .GetParamUInt(invitation::kReqNumber)
                          .second);
    ASSERT_TRUE(m_nearbyHandler);
    kltest::LogFileCapture log;
    BCommand failed(Invitations::kNearbyResponseType, Invitations::kNearbyClass, nullptr);
    failed.AddParamUInt(nearbyrequest::kParamFailure, 9);
    m_nearbyHandler(0, failed);
    EXPECT_TRUE(log.Contains(
        "CInvitePartnerToSession::HandleNearbyAccessInvitationResponse: request failed with "
        "error 9"));
}

TEST_F(InvitationUnitTest, VideoChatRequestsAskByWhatRunsHere)
{
    struct Case
    {
        const char* name;
        std::uint32_t kind;
        bool running;
        // Empty: answered at once with `answer`.
        const wchar_t* firstButton;
        const wchar_t* secondButton;
        std::uint32_t answer;
    };
    const Case cases[] = {
        {"join a running chat while one runs", Invitations::KindJoinRunningVideoChat, true, nullptr,
         nullptr, Invitations::AnswerBusy},
        {"new chat while one runs", Invitations::KindVideoChat, true, L"IDS_ALLOW", L"IDS_DECLINE",
         Invitations::AnswerWillInvite},
        {"new chat", Invitations::KindVideoChat, false, L"IDS_ACCEPT", L"IDS_CANCEL",
         Invitations::AnswerAccepted},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        m_sent.clear();
        m_invitedBack.clear();
        m_videoChatRunning = test.running;
        m_invitations->ReceivedPocketmeetParticipantRequest(Request(test.kind));
        const auto box = OpenBox();
        if (!test.firstButton)
        {
            EXPECT_FALSE(box);
            EXPECT_EQ(Answers(), std::vector<std::uint32_t>{test.answer});
            continue;
        }
        ASSERT_TRUE(box);
        EXPECT_EQ(Text(L"IDS_VIDEOCHAT_POCKETMEET_TITLE"), box->GetTitle());
        const auto titles = box->GetButtonTitles();
        ASSERT_EQ(2u, titles.size());
        EXPECT_EQ(Text(test.secondButton) + " (20)", titles.front());
        EXPECT_EQ(Text(test.firstButton), titles.back());
        ASSERT_TRUE(box->Press(titles.back()));
        EXPECT_EQ(Answers(), std::vector<std::uint32_t>{test.answer});
        // Only an allowed invitation into the running chat invites back.
        EXPECT_EQ(m_invitedBack, test.answer == Invitations::AnswerWillInvite
                                     ? std::vector<std::uint32_t>{kAskingMachine}
                                     : std::vector<std::uint32_t>{});
    }
}

TEST_F(InvitationUnitTest, RequestsThatAreNotForThisUserAreDroppedWithoutAnAnswer)
{
    struct Case
    {
        const char* name;
        std::uint8_t parameter;
        std::uint32_t value;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"another account", invitation::kReqReceiverAccount, kOwnAccount + 1, nullptr},
        // Also a request this side would refuse: its sender hears nothing.
        {"another account's incompatible request", invitation::kReqCapabilities, 0, nullptr},
        {"a request of another program", invitation::kReqForeignText, 0, L"foreign"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        BCommand request = Request(Invitations::KindMeeting);
        if (test.text)
        {
            request.AddParam(test.parameter, std::wstring(test.text));
        }
        else
        {
            request.AddParamUInt(test.parameter, test.value);
            request.AddParamUInt(invitation::kReqReceiverAccount, kOwnAccount + 1);
        }
        m_invitations->ReceivedPocketmeetParticipantRequest(request);
        EXPECT_FALSE(OpenBox());
        EXPECT_TRUE(m_sent.empty());
    }
}

TEST_F(InvitationUnitTest, AWithdrawalClosesTheBoxOfItsRequest)
{
    m_invitations->ReceivedPocketmeetParticipantRequest(Request(Invitations::KindMeeting, 601));
    m_invitations->ReceivedPocketmeetParticipantRequest(Request(Invitations::KindMeeting, 602));
    ASSERT_EQ(2u, m_boxes.size());
    BCommand withdrawal(Invitations::kParticipantRequestType, 3, nullptr);
    withdrawal.AddParamUInt(invitation::kReqNumber, 601);
    withdrawal.AddParamUInt(invitation::kReqKind, Invitations::KindWithdrawal);
    m_invitations->ReceivedPocketmeetParticipantRequest(withdrawal);
    EXPECT_FALSE(m_boxes[0]->IsVisible());
    EXPECT_TRUE(m_boxes[1]->IsVisible());
    EXPECT_TRUE(m_sent.empty());
}

TEST_F(InvitationUnitTest, ARemoteControlJoinThatCannotStartHereIsRefused)
{
    BCommand request = Request(Invitations::KindMeeting);
    request.AddParamUInt(invitation::kReqRemoteControlPartner, 1999999);
    m_invitations->ReceivedPocketmeetParticipantRequest(request);
    EXPECT_FALSE(OpenBox());
    EXPECT_EQ(Answers(), std::vector<std::uint32_t>{Invitations::AnswerNotAllowed});
}

TEST_F(InvitationUnitTest, AnswersOfVideoChatsDropTheirPendingTileAndUnknownOnesAreIgnored)
{
    CMeetingPocketmeet::Invitation invitation;
    invitation.partnerID = 1234567;
    invitation.partnerName = L"Partner";
    invitation.videoChat = true;
    const std::uint32_t number = CMeetingPocketmeet::InvitePartner(*m_invitations, invitation);
    m_notices.clear();
    const auto answerMessage = [](std::uint32_t requestNumber, std::uint32_t code)
    {
        BCommand answer(Invitations::kAnswerType, 3, nullptr);
        answer.AddParamUInt(invitation::kAnsNumber, requestNumber);
        answer.AddParamUInt(invitation::kAnsCode, code);
        BCommand message(klhelper::mastermessage::kType, 3, nullptr);
        message.AddParamUInt(invitation::kMsgKind, Invitations::kAnswerMessageKind);
        message.AddParam(invitation::kMsgAnswer, answer.Serialize());
        return message;
    };
    kltest::LogFileCapture log;
    EXPECT_TRUE(m_invitations->ReceivedAnswerMessage(answerMessage(number + 1, 2)));
    EXPECT_TRUE(log.Contains("Received unknown requestID"));
    EXPECT_EQ(1u, m_invitations->PendingRequestCount());
    EXPECT_TRUE(
        m_invitations->ReceivedAnswerMessage(answerMessage(number, Invitations::AnswerBusy)));
    EXPECT_EQ(m_removedTiles, std::vector<std::uint32_t>{1234567});
    EXPECT_EQ(m_notices, std::vector<std::wstring>{
                             TranslateStringID(L"IDS_VIDEOCHAT_POCKETMEET_PARTNER_BUSY")});
    // A message of the answer kind whose answer does not parse.
    BCommand broken(klhelper::mastermessage::kType, 3, nullptr);
    broken.AddParamUInt(invitation::kMsgKind, Invitations::kAnswerMessageKind);
    broken.AddParam(invitation::kMsgAnswer, std::string("\x05\x01"));
    EXPECT_TRUE(m_invitations->ReceivedAnswerMessage(broken));
    EXPECT_TRUE(
        log.Contains("BuddyClientReceive.ReceivedMessageToClient: deserialize Pocketmeet "
                     "command"));
}

TEST_F(InvitationUnitTest, TheContactListReceiverHandsRequestsAndAnswersOver)
{
    Invitations::SetInstance(m_invitations);
    CBuddyClientReceive::ProcessCommand(Request(Invitations::KindMeeting, 701));
    ASSERT_TRUE(OpenBox());
    CMeetingPocketmeet::Invitation invitation;
    invitation.partnerID = 1234567;
    const std::uint32_t number = CMeetingPocketmeet::InvitePartner(invitation);
    ASSERT_NE(0u, number);
    BCommand answer(Invitations::kAnswerType, 3, nullptr);
    answer.AddParamUInt(invitation::kAnsNumber, number);
    answer.AddParamUInt(invitation::kAnsCode, Invitations::AnswerAccepted);
    BCommand message(klhelper::mastermessage::kType, 3, nullptr);
    message.AddParamUInt(invitation::kMsgKind, Invitations::kAnswerMessageKind);
    message.AddParam(invitation::kMsgAnswer, answer.Serialize());
    CBuddyClientReceive::ProcessCommand(message);
    EXPECT_EQ(0u, m_invitations->PendingRequestCount());
    Invitations::SetInstance(nullptr);
}

}  // namespace
}  // namespace klgui
