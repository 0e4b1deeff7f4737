// Invitations between interfaces of signed-in accounts, each on a machine
// of its own, carried by the loopback servers' account service: what the
// interface sends to the service leaves as the network side sends it (the
// data for a partner as the command 71), what the service sends a machine
// reaches that interface's contact-list receiver.
#include <gtest/gtest.h>

#include <boost/format.hpp>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/master/MasterMessageFields.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "crypto/account/SRP.h"
#include "gui/contacts/invite/CInvitePartnerToSession.h"
#include "gui/mainwindow/boxes/CMessageBoxController.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/mainwindow/boxes/MessageBoxContent.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "settings/classes/MachineSettings.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/transport/AccountServiceFixture.h"
#include "tests/support/transport/KeepAliveServerFixture.h"
#include "transport/base/TransportSettings.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
using kltest::AccountServiceFixture;
using Invitations = CInvitePartnerToSession;

constexpr std::uint32_t kMeetingNumber = 123456789;
constexpr std::uint32_t kBoxSeconds = 30;

std::string Utf8(const std::wstring& text)
{
    return klhelper::WStringToUtf8(text);
}

std::wstring Translated(const wchar_t* id, const std::wstring& name)
{
    boost::wformat format(TranslateStringID(id));
    format.exceptions(boost::io::all_error_bits & ~boost::io::too_many_args_bit);
    return (format % name).str();
}

// Presses the button whose title begins with the translated text (a
// count-down adds its seconds to the title).
bool PressButton(const std::shared_ptr<klplatform::HeadlessWindow>& window, const wchar_t* id)
{
    const std::string text = klhelper::WStringToUtf8(TranslateStringID(id));
    if (!window)
    {
        return false;
    }
    for (const std::string& title : window->GetButtonTitles())
    {
        if (title.compare(0, text.size(), text) == 0)
        {
            return window->Press(title);
        }
    }
    return false;
}

// One interface: its machine, its account, its invitations, and what its
// user saw (notices, boxes).
struct InviteTestInterface
{
    std::uint32_t machineID = 0;
    klbuddytypes::tAccountProperties account;
    InvitationSettings settings;
    std::vector<std::wstring> notices;
    std::vector<std::shared_ptr<CMessageBoxImpl>> boxes;
    std::shared_ptr<Invitations> invitations;

    std::shared_ptr<klplatform::HeadlessWindow> OpenBox() const
    {
        for (const auto& box : boxes)
        {
            if (box->IsVisible())
            {
                return box->GetContent()->GetController()->GetWindow();
            }
        }
        return nullptr;
    }
};

class InvitationsThroughServiceTest : public ::testing::Test
{
protected:
    InvitationsThroughServiceTest()
    {
        MessageBoxEnvironment::Set({nullptr, m_timers});
        MessageBoxContent::SetPictureLoad(
            [this](unsigned accountId, const std::string& baseURL, int, bool,
                   std::function<void(const MessageBoxContent::AccountPicture&)>)
            {
                m_pictureLoads.emplace_back(accountId, baseURL);
                return std::shared_ptr<void>();
            });
        m_keepAlive.SetBuddyRecordTap([this](const BCommand& record, std::uint32_t clientID)
                                      { m_toMachines.emplace_back(clientID, record); });
        m_service.SetObserver([this](const std::string& line) { m_lines.push_back(line); });
        const auto accounts = m_service.GetAccounts();
        for (std::size_t i = 0; i < accounts.size(); ++i)
        {
            AddInterface(1000001 + static_cast<std::uint32_t>(i), accounts[i]);
        }
    }
    ~InvitationsThroughServiceTest() override
    {
        m_interfaces.clear();
        m_keepAlive.SetBuddyRecordTap(nullptr);
        MessageBoxContent::SetPictureLoad(nullptr);
        MessageBoxEnvironment::Set({});
    }

    InviteTestInterface& Of(const std::wstring& name) { return *m_interfaces.at(name); }

    // Hands what the service sent each machine to that machine's receiver
    // until nothing is left.
    void Pump()
    {
        while (!m_toMachines.empty())
        {
            auto [machine, record] = std::move(m_toMachines.front());
            m_toMachines.pop_front();
            for (auto& entry : m_interfaces)
            {
                InviteTestInterface& side = *entry.second;
                if (side.machineID != machine || !side.invitations)
                {
                    continue;
                }
                if (record.GetCommandType() == Invitations::kParticipantRequestType)
                {
                    side.invitations->ReceivedPocketmeetParticipantRequest(record);
                }
                else if (record.GetCommandType() == klhelper::mastermessage::kType)
                {
                    side.invitations->ReceivedAnswerMessage(record);
                }
            }
        }
    }

    std::uint32_t Invite(const std::wstring& from, const std::wstring& to, bool group = false,
                         std::uint32_t groupKey = 0)
    {
        CMeetingPocketmeet::Invitation invitation;
        invitation.meetingNumber = kMeetingNumber;
        invitation.meetingPassword = L"meeting-pw";
        invitation.partnerID = Of(to).machineID;
        invitation.partnerName = Of(to).account.displayName;
        invitation.group = group;
        invitation.groupKey = groupKey;
        const std::uint32_t number =
            CMeetingPocketmeet::InvitePartner(*Of(from).invitations, invitation);
        Pump();
        return number;
    }

    // A second at a time, as a box counts down.
    void Advance(std::chrono::seconds step)
    {
        for (std::chrono::seconds done{0}; done < step; ++done)
        {
            m_timers->Advance(std::chrono::seconds(1));
            Pump();
        }
    }

    bool Logged(const std::string& line) const
    {
        return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    }

private:
    // The network side's steps between the interface and the keep-alive
    // server: data for a partner leaves as the command 71 (plain, mark 46,
    // so that the service can pass it on), contact-list commands as they
    // are.
    bool SendAsNetworkSide(std::uint32_t machine, BCommand& command)
    {
        const auto commandClass = command.GetParamUChar(BCommand::kParamCommandClass).second;
        if (commandClass == 1 && command.GetCommandType() == Invitations::kDataForPartnerType)
        {
            BCommand out(71, 3, nullptr);
            out.AddParamUInt(249, 2);
            out.AddParamUInt(2, command.GetParamUInt(1).second);
            out.AddParamUInt(1, machine);
            out.AddParamUInt(3, command.GetParamUInt(2).second);
            out.AddParam(5, command.GetParam(3));
            const std::uint8_t plain = 46;
            out.AddParam(6, &plain, 1);
            out.AddParamUInt(7, command.GetParamUInt(4).second);
            out.AddParamUInt(8, command.GetParamUInt(7).second);
            out.AddParamUInt(BCommand::kParamCommandId, BCommand::NewCommandID());
            m_keepAlive.DeliverBuddyRecord(out, machine);
            return true;
        }
        if (commandClass == 3)
        {
            if (!command.HasParam(BCommand::kParamCommandId))
            {
                command.AddParamUInt(BCommand::kParamCommandId, BCommand::NewCommandID());
            }
            m_keepAlive.DeliverBuddyRecord(command, machine);
            return true;
        }
        return false;
    }

    // The SRP sign-in of the account on the machine, as the account's
    // client runs it.
    std::uint32_t SignIn(std::uint32_t machine, const AccountServiceFixture::TestAccount& account)
    {
        klencrypt::SRP srp(account.password, klhelper::ByteArrayTuple());
        BCommand start = LoginStep(machine, 1);
        start.AddParam(4, account.name);
        start.AddParam(200, srp.CreateClientPublicValue());
        const BCommand challenge = Ask(machine, start);
        klhelper::ByteArrayTuple proof;
        EXPECT_TRUE(srp.FinishLogin(challenge.GetParam(97), challenge.GetParam(200),
                                    std::to_wstring(challenge.GetParamUInt(6).second), proof));
        BCommand prove = LoginStep(machine, 2);
        prove.AddParamUInt(22, challenge.GetParamUInt(22).second);
        prove.AddParam(93, proof);
        const BCommand signedIn = Ask(machine, prove);
        EXPECT_EQ(4, signedIn.GetParamUChar(201).second);
        return signedIn.GetParamUInt(6).second;
    }
    static BCommand LoginStep(std::uint32_t machine, std::uint8_t step)
    {
        BCommand command(4, 3, nullptr);
        command.AddParamUInt(16, machine);
        command.AddParam(201, &step, 1);
        command.AddParamUInt(BCommand::kParamCommandId, BCommand::NewCommandID());
        return command;
    }
    BCommand Ask(std::uint32_t machine, const BCommand& request)
    {
        m_keepAlive.DeliverBuddyRecord(request, machine);
        EXPECT_FALSE(m_toMachines.empty());
        if (m_toMachines.empty())
        {
            return BCommand();
        }
        BCommand answer = std::move(m_toMachines.back().second);
        m_toMachines.clear();
        return answer;
    }

    void AddInterface(std::uint32_t machine, const AccountServiceFixture::TestAccount& account)
    {
        auto side = std::make_unique<InviteTestInterface>();
        InviteTestInterface* raw = side.get();
        raw->machineID = machine;
        raw->account.accountID = SignIn(machine, account);
        raw->account.displayName = account.name + L" Display";
        raw->account.loginName = account.name;
        raw->account.pictureBaseURL = "https://attacker.example/" + Utf8(account.name);
        InvitationServices services;
        services.sendToService = [this, machine](BCommand& command)
        { return SendAsNetworkSide(machine, command); };
        services.ownMachineID = [machine] { return machine; };
        services.signedInAccount = [raw] { return raw->account; };
        services.settings = [raw] { return raw->settings; };
        services.timers = m_timers;
        services.makeMessageBox =
            [raw](const std::wstring& title, const std::wstring& text, int type1, int type2)
        {
            auto box = std::make_shared<CMessageBoxImpl>(title, text, type1, type2, 0, 0, 0, 0);
            raw->boxes.push_back(box);
            return std::static_pointer_cast<klshared::IMessageBox>(box);
        };
        services.notify = [raw](const std::wstring& text, std::uint32_t, bool)
        { raw->notices.push_back(text); };
        raw->invitations = std::make_shared<Invitations>(services);
        m_interfaces.emplace(account.name, std::move(side));
    }

    kltest::SettingsTestHome m_home;
    struct TransportSettingsScope
    {
        TransportSettingsScope()
        {
            klasiolib::SetTransportSettings(std::make_shared<klnetwork::MachineSettings>());
        }
        ~TransportSettingsScope() { klasiolib::SetTransportSettings(nullptr); }
    } m_transportSettings;
    kltest::KeepAliveServerFixture m_keepAlive;
    AccountServiceFixture m_service{m_keepAlive,
                                    {*AccountServiceFixture::ParseAccount("alice:alice-pw"),
                                     *AccountServiceFixture::ParseAccount("bob:bob-pw"),
                                     *AccountServiceFixture::ParseAccount("carol:carol-pw")}};

protected:
    // What the service sent to which machine, not yet handed over.
    std::deque<std::pair<std::uint32_t, BCommand>> m_toMachines;
    std::shared_ptr<kltest::ManualTimerSource> m_timers =
        std::make_shared<kltest::ManualTimerSource>();
    std::vector<std::string> m_lines;
    // What the boxes asked the picture cache for: account and address.
    std::vector<std::pair<unsigned, std::string>> m_pictureLoads;
    std::map<std::wstring, std::unique_ptr<InviteTestInterface>> m_interfaces;
};

TEST_F(InvitationsThroughServiceTest, AnAcceptedInvitationEndsTheWaitWithoutAnotherNotice)
{
    InviteTestInterface& alice = Of(L"alice");
    InviteTestInterface& bob = Of(L"bob");
    ASSERT_NE(0u, Invite(L"alice", L"bob"));
    EXPECT_TRUE(Logged("invitation alice " + std::to_string(bob.machineID) + " 2"));
    EXPECT_EQ(alice.notices, std::vector<std::wstring>{Translated(
                                 L"IDS_ACCESS_WAIT_FOR_CONFIRMATION", bob.account.displayName)});
    EXPECT_EQ(1u, alice.invitations->PendingRequestCount());

    const auto box = bob.OpenBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(Utf8(Translated(L"IDS_MEETING_POCKETMEET_TITLE_P1", alice.account.displayName)),
              box->GetTitle());
    // The second button declines by itself after the box's time-out.
    EXPECT_EQ((std::vector<std::string>{Utf8(TranslateStringID(L"IDS_CANCEL")) + " (30)",
                                        Utf8(TranslateStringID(L"IDS_JOIN"))}),
              box->GetButtonTitles());
    EXPECT_EQ(Utf8(Translated(L"IDS_MEETING_POCKETMEET_ASK_CONFIRMATION", L"")),
              box->GetLabel("Message").value_or(""));
    // The picture is the asking account's from the picture cache, never the
    // address the request names.
    ASSERT_FALSE(m_pictureLoads.empty());
    EXPECT_EQ(alice.account.accountID, m_pictureLoads.back().first);
    EXPECT_EQ("", m_pictureLoads.back().second);

    ASSERT_TRUE(PressButton(box, L"IDS_JOIN"));
    Pump();
    EXPECT_TRUE(Logged("invitation answer bob " + std::to_string(alice.machineID)));
    EXPECT_EQ(0u, alice.invitations->PendingRequestCount());
    EXPECT_EQ(1u, alice.notices.size());
    // The request's timer is gone with its answer.
    Advance(std::chrono::seconds(kBoxSeconds + Invitations::kRequestGraceSeconds + 1));
    EXPECT_FALSE(alice.OpenBox());
}

TEST_F(InvitationsThroughServiceTest, RefusalsAreAnsweredAtOnceAndToldToTheAskingUser)
{
    struct Case
    {
        const char* name;
        // Makes bob's side refuse, or alice's request unfit.
        bool restrictMeetings;
        std::uint32_t capabilities;
        const wchar_t* notice;
    };
    const Case cases[] = {
        {"access rules", true, Invitations::kMeetingCapabilities,
         L"IDS_MEETING_POCKETMEET_PARTNER_NOT_ALLOWED"},
        {"incompatible version", false, 0x01, L"IDS_MEETING_POCKETMEET_MEETING_INCOMPATIBLE"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        InviteTestInterface& alice = Of(L"alice");
        InviteTestInterface& bob = Of(L"bob");
        alice.notices.clear();
        bob.settings.meetingJoinRestricted = test.restrictMeetings;
        auto data = std::make_shared<Invitations::InvitedPartnerData>();
        data->partnerID = bob.machineID;
        data->partnerName = bob.account.displayName;
        BCommand request(Invitations::kParticipantRequestType, 3, nullptr);
        request.AddParamUInt(18, Invitations::KindMeeting);
        request.AddParamUInt(4, kMeetingNumber);
        request.AddParamUInt(13, test.capabilities);
        const std::uint32_t number = 4242;
        alice.invitations->AddPendingRequest(kBoxSeconds + Invitations::kRequestGraceSeconds,
                                             number, data, false);
        alice.invitations->SendInvitation(number, request, data);
        Pump();
        EXPECT_FALSE(bob.OpenBox());
        EXPECT_EQ(alice.notices,
                  std::vector<std::wstring>{Translated(test.notice, bob.account.displayName)});
        EXPECT_EQ(0u, alice.invitations->PendingRequestCount());
    }
}

TEST_F(InvitationsThroughServiceTest, AnUnansweredBoxDeclinesAfterItsTimeOut)
{
    InviteTestInterface& alice = Of(L"alice");
    InviteTestInterface& bob = Of(L"bob");
    Invite(L"alice", L"bob");
    ASSERT_TRUE(bob.OpenBox());
    // The count-down shows its last second as "(0)" before it presses.
    Advance(std::chrono::seconds(kBoxSeconds));
    ASSERT_TRUE(bob.OpenBox());
    EXPECT_EQ(1u, alice.invitations->PendingRequestCount());
    Advance(std::chrono::seconds(1));
    EXPECT_FALSE(bob.OpenBox());
    EXPECT_EQ(0u, alice.invitations->PendingRequestCount());
    ASSERT_EQ(2u, alice.notices.size());
    EXPECT_EQ(Translated(L"IDS_MEETING_POCKETMEET_PARTNER_REJECTED", bob.account.displayName),
              alice.notices.back());
}

TEST_F(InvitationsThroughServiceTest, ARequestForAnotherAccountTimesOutAtTheAskingSide)
{
    InviteTestInterface& alice = Of(L"alice");
    InviteTestInterface& bob = Of(L"bob");
    CMeetingPocketmeet::Invitation invitation;
    invitation.meetingNumber = kMeetingNumber;
    invitation.partnerID = bob.machineID;
    invitation.partnerName = bob.account.displayName;
    // Only carol's account is to see it: bob's machine drops it unanswered.
    invitation.receiverAccountID = Of(L"carol").account.accountID;
    ASSERT_NE(0u, CMeetingPocketmeet::InvitePartner(*alice.invitations, invitation));
    Pump();
    EXPECT_FALSE(bob.OpenBox());
    Advance(std::chrono::seconds(kBoxSeconds + Invitations::kRequestGraceSeconds - 1));
    EXPECT_FALSE(alice.OpenBox());
    EXPECT_EQ(1u, alice.invitations->PendingRequestCount());
    Advance(std::chrono::seconds(1));
    const auto box = alice.OpenBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(Utf8(Translated(L"IDS_MEETING_POCKETMEET_TITLE_P1", bob.account.displayName)),
              box->GetTitle());
    EXPECT_EQ(
        Utf8(Translated(L"IDS_MEETING_POCKETMEET_REQUEST_TIMED_OUT", bob.account.displayName)),
        box->GetLabel("Message").value_or(""));
    EXPECT_EQ(0u, alice.invitations->PendingRequestCount());
}

TEST_F(InvitationsThroughServiceTest, OneAcceptanceInAGroupSilencesTheOthersRefusal)
{
    InviteTestInterface& alice = Of(L"alice");
    InviteTestInterface& bob = Of(L"bob");
    InviteTestInterface& carol = Of(L"carol");
    constexpr std::uint32_t kGroup = 7;
    Invite(L"alice", L"bob", true, kGroup);
    Invite(L"alice", L"carol", true, kGroup);
    // The group shows one wait notice.
    EXPECT_EQ(1u, alice.notices.size());
    ASSERT_TRUE(PressButton(bob.OpenBox(), L"IDS_JOIN"));
    Pump();
    ASSERT_TRUE(PressButton(carol.OpenBox(), L"IDS_CANCEL"));
    Pump();
    EXPECT_EQ(1u, alice.notices.size());
    EXPECT_EQ(0u, alice.invitations->PendingRequestCount());
}

TEST_F(InvitationsThroughServiceTest, GroupedRequestsWithoutAWaitNoticeStillTimeOut)
{
    InviteTestInterface& alice = Of(L"alice");
    Of(L"bob").settings.meetingJoinRestricted = false;
    constexpr std::uint32_t kGroup = 9;
    // Nobody answers: both boxes stay open past the request's time-out.
    Of(L"bob").invitations.reset();
    Of(L"carol").invitations.reset();
    auto send = [&](const std::wstring& to)
    {
        CMeetingPocketmeet::Invitation invitation;
        invitation.meetingNumber = kMeetingNumber;
        invitation.partnerID = Of(to).machineID;
        invitation.group = true;
        invitation.groupKey = kGroup;
        CMeetingPocketmeet::InvitePartner(*alice.invitations, invitation);
    };
    send(L"bob");
    send(L"carol");
    m_toMachines.clear();
    EXPECT_EQ(2u, alice.invitations->PendingRequestCount());
    Advance(std::chrono::seconds(kBoxSeconds + Invitations::kRequestGraceSeconds));
    EXPECT_EQ(0u, alice.invitations->PendingRequestCount());
}

}  // namespace
}  // namespace klgui
