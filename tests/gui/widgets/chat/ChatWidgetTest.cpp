#include "gui/widgets/chat/CKLWidgetChatMac.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "gui/widgets/chat/ChatCommand.h"
#include "gui/widgets/chat/KLWidgetChatViewController.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/shared/ChatTranscriptView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"
#include "session/participants/PartnerStreamSubscription.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/ScriptedNetworkSide.h"

namespace chat_widget_test
{

using klgui::CKLWidgetChatMac;
using klgui::KLWidgetChatViewController;
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
using klshared::ChatRecipients;
using Lines = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kPresenter = klhelper::RolePresenter;
constexpr std::uint32_t kSpectator = klhelper::RoleSpectator;
constexpr std::uint32_t kOrganizer = klhelper::RoleOrganizer;

Bytes BytesOf(const klhelper::ByteArrayTuple& tuple)
{
    const auto* data = tuple.data.get();
    return data ? Bytes(data, data + tuple.length) : Bytes();
}

Bytes ParamBytes(const BCommand& command, std::uint8_t number)
{
    return BytesOf(command.GetParam(number));
}

// A session of either side with its own channel and participant manager;
// the own participant's low half is the session ID, as the network side
// makes it (the manager's events carry it as their session).
class ChatSession : public klgui::CServerClientBaseGUI
{
public:
    static std::shared_ptr<ChatSession> Make(std::uint32_t sessionID,
                                             klshared::TConnectionMode mode,
                                             int side = klgui::kSessionKindOutgoing)
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->sessionID = sessionID;
        param->connectionMode = mode;
        auto session = std::make_shared<ChatSession>(param, side);
        session->SetSelfReference(session);
        auto socket = klshared::CPseudoSocket::Create();
        socket->SetSocketID(sessionID);
        session->SetPseudoSocket(socket);
        const auto manager = param->GetParticipantManager();
        manager->SetMyParticipantIdentifier(session->Me());
        manager->SetSynchronisationRunning();
        manager->Received_MeetingCommand(kltest::ScriptedNetworkSide::SynchronizationComplete());
        return session;
    }

    ChatSession(std::shared_ptr<klshared::CConnectParam> param, int side)
        : CServerClientBaseGUI(std::move(param)), m_side(side)
    {
    }
    int GetEndpointSide() const override { return m_side; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }

    ParticipantIdentifier Me() const { return ParticipantIdentifier(7, GetSessionID()); }
    void Add(const ParticipantIdentifier& id, std::uint32_t roles, const std::wstring& name)
    {
        GetParticipantManager()->AddOrUpdateParticipant(
            *kltest::ScriptedNetworkSide::Participant(id, roles, name));
    }

private:
    const int m_side;
};

class ChatWidgetTest : public ::testing::Test
{
protected:
    ChatWidgetTest()
    {
        session->Add(session->Me(), kOrganizer | kSpectator, L"Me");
        session->Add(ann, kPresenter | kSpectator, L"Ann");
    }
    ~ChatWidgetTest() override
    {
        widget.reset();
        klgui::CWidgetManager::ReleaseInstance();
    }

    std::shared_ptr<CKLWidgetChatMac> MakeWidget(const std::shared_ptr<ChatSession>& attached)
    {
        auto made = std::dynamic_pointer_cast<CKLWidgetChatMac>(
            klgui::CWidgetManager::GetInstance()->CreateWidgetByType(klgui::kWidgetTypeChat,
                                                                     nullptr, attached, false));
        made->AddSession(attached);
        made->SetClock([this] { return now; });
        endpoint->TakeSent();
        return made;
    }
    std::shared_ptr<KLWidgetChatViewController> Box() const
    {
        return std::dynamic_pointer_cast<KLWidgetChatViewController>(widget->GetViewController());
    }
    // The transcript's pieces as they print, with each header's time left
    // out ("Heading: Ann (12:00)" prints "Heading: Ann").
    Lines Transcript() const
    {
        std::vector<std::pair<std::string, std::string>> printed;
        Box()->GetTranscript()->AppendPrintedLines(printed);
        Lines lines;
        for (const auto& [label, value] : printed)
        {
            std::string shown = value;
            if (label == KLWidgetChatViewController::kHeaderLabel && shown.size() > 8)
            {
                shown = shown.substr(0, shown.size() - 8);  // " (HH:MM)"
            }
            lines.push_back(label + ": " + shown);
        }
        return lines;
    }
    std::shared_ptr<BCommand> FromPartner(const ParticipantIdentifier& sender,
                                          const std::wstring& text) const
    {
        auto command = std::make_shared<BCommand>(klgui::BuildChatToEveryone(text));
        klhelper::AddParamUInt64(*command, BCommand::kParamParticipant,
                                 static_cast<std::uint64_t>(sender.ToInt64()));
        return command;
    }
    // The chat commands the channel handed to the link, and whether each
    // came after session value 40 = 1.
    std::vector<BCommand> SentChats()
    {
        std::vector<BCommand> chats;
        bool marked = false;
        for (const auto& sent : endpoint->TakeSent())
        {
            const BCommand& command = sent.command;
            if (command.GetCommandType() == 13 && command.GetParamUInt(1).second == 40 &&
                command.GetParamINT64(2).second == 1)
            {
                marked = true;
            }
            else if (command.GetCommandType() == klgui::chat_command::kCommandType)
            {
                EXPECT_TRUE(marked) << "the chat is marked as used before each command";
                marked = false;
                chats.push_back(command);
            }
        }
        return chats;
    }

    const std::shared_ptr<kltest::FakeIpcEndpoint> endpoint =
        std::make_shared<kltest::FakeIpcEndpoint>(4, 1 | 2);
    kltest::ScopedSessionEndpoint installed{endpoint};
    const ParticipantIdentifier ann{1000001, 11};
    const ParticipantIdentifier ben{1000002, 12};
    const std::shared_ptr<ChatSession> session =
        ChatSession::Make(300, klshared::kRemoteControlConnection);
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    std::shared_ptr<CKLWidgetChatMac> widget = MakeWidget(session);
};

// The command of a line to all and of a private line, byte for byte; the
// text is UTF-16LE with its two zero bytes, U+1F600 as the surrogate pair
// D83D DE00 (Unicode's UTF-16 form of that code point).
TEST(ChatCommandTest, TheCommandsCarryTheirAddressingAndTheTextInUtf16)
{
    const std::wstring text = L"Hi \U0001F600";
    const Bytes utf16 = {'H', 0, 'i', 0, ' ', 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0};

    const BCommand all = klgui::BuildChatToEveryone(text);
    EXPECT_EQ(all.GetCommandType(), 6);
    EXPECT_EQ(ParamBytes(all, 254), (Bytes{4}));
    EXPECT_EQ(ParamBytes(all, 245), (Bytes{6, 0, 0, 0}));
    EXPECT_EQ(ParamBytes(all, 1), (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(ParamBytes(all, 0), utf16);
    EXPECT_FALSE(all.HasParam(247));
    EXPECT_FALSE(all.HasParam(3));

    const ParticipantIdentifier to(0x01020304, 0x05060708u);
    const Bytes toBytes = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    const BCommand one = klgui::BuildChatToParticipant(to, 3, text);
    EXPECT_EQ(ParamBytes(one, 245), (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(ParamBytes(one, 247), toBytes);
    EXPECT_EQ(ParamBytes(one, 3), toBytes);
    EXPECT_EQ(ParamBytes(one, 1), (Bytes{3, 0, 0, 0}));
    EXPECT_EQ(ParamBytes(one, 0), utf16);
}

// What arrives is read without trust: a missing or odd-sized kind is 1, an
// odd-sized receiver the zero identifier, an unterminated text empty.
TEST(ChatCommandTest, AReceivedCommandIsReadWithItsDefaults)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::uint8_t, Bytes>> params;
        int kind;
        std::int64_t receiver;
        std::wstring text;
    };
    const Case cases[] = {
        {"nothing", {}, 1, 0, L""},
        {"kind and receiver",
         {{1, {3, 0, 0, 0}}, {3, {1, 0, 0, 0, 2, 0, 0, 0}}},
         3,
         0x200000001,
         L""},
        {"a two-byte kind", {{1, {2, 0}}}, 1, 0, L""},
        {"a short receiver", {{3, {1, 2, 3}}}, 1, 0, L""},
        {"a text", {{0, {'o', 0, 'k', 0, 0, 0}}}, 1, 0, L"ok"},
        {"an unterminated text", {{0, {'o', 0, 'k', 0}}}, 1, 0, L""},
        {"an odd text", {{0, {'o', 0, 0}}}, 1, 0, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BCommand command(6, 4, std::shared_ptr<const BCommand>());
        for (const auto& [number, bytes] : c.params)
        {
            command.AddParam(number, bytes.data(), static_cast<std::int32_t>(bytes.size()));
        }
        const klgui::ReceivedChatLine line = klgui::ReadChatCommand(command);
        EXPECT_EQ(line.kind, c.kind);
        EXPECT_EQ(line.receiver.ToInt64(), c.receiver);
        EXPECT_EQ(line.text, c.text);
    }
}

// Headers: the first line, another sender or addressee, and a pause of more
// than 120 s bring the header back; an empty line prints nothing but
// restarts the interval.
TEST_F(ChatWidgetTest, TheHeaderShowsForANewSenderOrAfterAPause)
{
    session->Add(ben, kSpectator, L"Ben");
    struct Step
    {
        int atSeconds;
        bool fromAnn;
        const wchar_t* text;
        Lines printed;
    };
    const Step steps[] = {
        {0, true, L"one", {"Heading: Ann", "Line: one"}},
        {60, true, L"two", {"Line: two"}},
        {180, true, L"at 120 s", {"Line: at 120 s"}},
        {301, true, L"after 121 s", {"Heading: Ann", "Line: after 121 s"}},
        {302, false, L"other", {"Heading: Ben", "Line: other"}},
        {303, true, L"back", {"Heading: Ann", "Line: back"}},
        {400, true, L"", {}},
        {500, true, L"after an empty line", {"Line: after an empty line"}},
    };
    const auto start = now;
    std::size_t seen = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.atSeconds);
        now = start + std::chrono::seconds(step.atSeconds);
        widget->ReceivedChatMessage(*FromPartner(step.fromAnn ? ann : ben, step.text));
        const Lines all = Transcript();
        EXPECT_EQ(Lines(all.begin() + static_cast<long>(seen), all.end()), step.printed);
        seen = all.size();
    }
}

// The header names the addressee only where it is news: a private line
// with a single other participant, a line to all organizers when every
// other participant is one, and a line without kind (all) show the sender
// alone; a sender nobody knows is the unknown partner. Addressees go by
// name and ID outside meetings.
TEST_F(ChatWidgetTest, TheHeaderNamesTheAddresseeOnlyWhereThereIsAChoice)
{
    struct Case
    {
        const char* name;
        std::uint32_t annRoles;
        // Ben's roles; 0: Ben is not in the session.
        std::uint32_t benRoles;
        std::uint32_t kind;
        bool hasKind;
        bool fromStranger;
        std::string header;
    };
    const Case cases[] = {
        {"no kind", kPresenter, kSpectator, 0, false, false, "Ann"},
        {"private, one partner", kPresenter, 0, 3, true, false, "Ann"},
        {"private, two partners", kPresenter, kSpectator, 3, true, false, "Ann to Me (7)"},
        {"organizers, all organizers", kOrganizer, kOrganizer, 2, true, false, "Ann"},
        {"organizers, not all", kPresenter, kOrganizer, 2, true, false, "Ann to All organizers"},
        {"unknown sender", kPresenter, 0, 1, true, true, "Unknown partner"},
    };
    std::uint32_t sessionID = 400;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto own = ChatSession::Make(++sessionID, klshared::kRemoteControlConnection);
        own->Add(own->Me(), kOrganizer, L"Me");
        own->Add(ann, c.annRoles, L"Ann");
        if (c.benRoles != 0)
        {
            own->Add(ben, c.benRoles, L"Ben");
        }
        widget = MakeWidget(own);
        auto command = FromPartner(c.fromStranger ? ParticipantIdentifier(99, 99) : ann, L"x");
        klhelper::AddParamUInt64(*command, 3, static_cast<std::uint64_t>(own->Me().ToInt64()));
        if (c.hasKind)
        {
            klhelper::AddParamUInt32(*command, 1, c.kind);
        }
        else
        {
            command->RemoveParam(1);
        }
        widget->ReceivedChatMessage(*command);
        EXPECT_EQ(Transcript(), (Lines{"Heading: " + c.header, "Line: x"}));
    }
}

// The addressees: none with nobody else (nothing to send to), the one
// partner as "All participants" without a pop-up, and with several the
// whole session first, then each partner; a rebuild keeps the choice.
TEST_F(ChatWidgetTest, TheAddresseesFollowTheParticipants)
{
    const auto box = Box();
    EXPECT_EQ(box->GetParticipantList(), (std::vector<std::string>{"All participants"}));
    EXPECT_TRUE(box->IsParticipantListHidden());
    EXPECT_FALSE(box->IsSendButtonHidden());
    EXPECT_EQ(widget->GetSelectedRecipients().GetKind(), ChatRecipients::kAllParticipants);

    session->Add(ben, kSpectator, L"Ben");
    EXPECT_EQ(box->GetParticipantList(),
              (std::vector<std::string>{"All participants", "Ann (1 000 001)", "Ben (1 000 002)"}));
    EXPECT_FALSE(box->IsParticipantListHidden());
    const std::string title = box->GetWidgetWindow()->GetTitle();
    box->GetWidgetWindow()->Show();
    ASSERT_TRUE(klplatform::HandleWindowCommandLine("press " + title + " To Ben (1 000 002)"));
    ChatRecipients chosen = widget->GetSelectedRecipients();
    EXPECT_EQ(chosen.GetKind(), ChatRecipients::kOneParticipant);
    EXPECT_TRUE(chosen.Contains(ben));
    // Ann's rename rebuilds the list: Ben stays chosen.
    session->Add(ann, kPresenter | kSpectator, L"Anna");
    EXPECT_EQ(box->SelectedName(), "Ben (1 000 002)");

    for (const ParticipantIdentifier& gone : {ann, ben})
    {
        session->GetParticipantManager()->Received_MeetingCommand(
            kltest::ScriptedNetworkSide::RemoveParticipant(gone));
    }
    EXPECT_TRUE(box->GetParticipantList().empty());
    EXPECT_TRUE(box->IsSendButtonHidden());
    EXPECT_FALSE(widget->SendChatMessage(L"to nobody"));
    EXPECT_TRUE(SentChats().empty());
    box->GetWidgetWindow()->Hide();
}

// A sent line leaves through the session's channel with flags 136 after
// session value 40; only then is it echoed under the own header.
TEST_F(ChatWidgetTest, ALineToAllLeavesThroughTheChannelAndIsEchoed)
{
    EXPECT_TRUE(widget->SendChatMessage(L"hello"));
    const auto sent = SentChats();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].GetParamUInt(245).second, 6u);
    EXPECT_EQ(sent[0].GetParamUInt(1).second, 1u);
    EXPECT_EQ(sent[0].GetParamString(0).second, L"hello");
    EXPECT_EQ(sent[0].GetParamUInt(251).second, 136u);
    EXPECT_EQ(sent[0].GetParamUInt(252).second, 300u);
    EXPECT_EQ(Transcript(), (Lines{"Heading: Me", "Line: hello"}));
    EXPECT_FALSE(widget->SendChatMessage(L""));
    EXPECT_TRUE(SentChats().empty());

    // A closed channel sends nothing: no echo, a note instead.
    session->GetPseudoSocket()->Close(false);
    EXPECT_FALSE(widget->SendChatMessage(L"lost"));
    EXPECT_TRUE(SentChats().empty());
    EXPECT_EQ(Transcript(), (Lines{"Heading: Me", "Line: hello", "Note: Not sent: lost"}));
}

// A private line goes only into the widget's own session that holds its
// addressee: another session of the process holding a participant of the
// same identifier gets nothing.
TEST_F(ChatWidgetTest, APrivateLineReachesOnlyTheWidgetsOwnSessions)
{
    const auto stranger = ChatSession::Make(301, klshared::kRemoteControlConnection);
    stranger->Add(ben, kSpectator, L"Someone else");
    EXPECT_FALSE(widget->SendToParticipant(ben, 3, L"secret"));
    EXPECT_TRUE(SentChats().empty());

    session->Add(ben, kSpectator, L"Ben");
    EXPECT_TRUE(widget->SendToParticipant(ben, 3, L"secret"));
    const auto sent = SentChats();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].GetParamUInt(252).second, 300u);
    EXPECT_EQ(sent[0].GetParamUInt(245).second, 1u);
    EXPECT_EQ(sent[0].GetParamINT64(247).second, ben.ToInt64());
    EXPECT_EQ(sent[0].GetParamINT64(3).second, ben.ToInt64());
}

// In a meeting where participants may not chat with everyone, a line to
// all goes as one private-form command per addressee, each of kind 1; with
// the setting on, as one command to all.
TEST_F(ChatWidgetTest, ARestrictedMeetingSendsOneCommandPerAddressee)
{
    const auto meeting = ChatSession::Make(310, klshared::kMeetingConnection);
    meeting->Add(meeting->Me(), kOrganizer, L"Me");
    meeting->Add(ann, kPresenter, L"Ann");
    meeting->Add(ben, kOrganizer, L"Ben");
    widget = MakeWidget(meeting);
    ChatRecipients all(ChatRecipients::kAllParticipants);
    all.Add(ann);
    all.Add(ben);

    ASSERT_FALSE(meeting->GetParticipantManager()->GetMeetingSetting(1));
    EXPECT_TRUE(widget->SendChatMessage(all, L"to each"));
    auto sent = SentChats();
    ASSERT_EQ(sent.size(), 2u);
    for (std::size_t index = 0; index < sent.size(); ++index)
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(sent[index].GetParamUInt(245).second, 1u);
        EXPECT_EQ(sent[index].GetParamUInt(1).second, 1u);
        EXPECT_EQ(sent[index].GetParamINT64(3).second, (index == 0 ? ann : ben).ToInt64());
    }

    // Setting 1 needs setting 3 (everybody sees everybody).
    for (const std::uint32_t setting : {3u, 1u})
    {
        meeting->GetParticipantManager()->Received_MeetingCommand(
            kltest::ScriptedNetworkSide::MeetingSetting(setting, true));
    }
    EXPECT_TRUE(widget->SendChatMessage(all, L"to all"));
    sent = SentChats();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].GetParamUInt(245).second, 6u);
}

// Participants who no longer see everybody cannot chat with everybody: the
// organizer's client asks to switch setting 1 off when setting 3 goes off,
// a participant's client does not.
TEST_F(ChatWidgetTest, SeeingEverybodySwitchedOffEndsChattingWithEverybody)
{
    for (const bool organizer : {true, false})
    {
        SCOPED_TRACE(organizer);
        const auto meeting = ChatSession::Make(organizer ? 320 : 321, klshared::kMeetingConnection);
        meeting->Add(meeting->Me(), organizer ? kOrganizer : kSpectator, L"Me");
        widget = MakeWidget(meeting);
        const auto manager = meeting->GetParticipantManager();
        for (const std::uint32_t setting : {3u, 1u})
        {
            manager->Received_MeetingCommand(
                kltest::ScriptedNetworkSide::MeetingSetting(setting, true));
        }
        ASSERT_TRUE(manager->GetMeetingSetting(1));
        endpoint->TakeSent();
        // Setting 3 goes off as the network side confirms it: the manager
        // raises the event with the session.
        manager->Received_MeetingCommand(kltest::ScriptedNetworkSide::MeetingSetting(3, false));
        int switchedOff = 0;
        for (const auto& sent : endpoint->TakeSent())
        {
            const BCommand& command = sent.command;
            switchedOff +=
                command.GetCommandType() == 11 && command.GetParamUChar(100).second == 245 &&
                command.GetParamUInt(160).second == 1 && command.GetParamUChar(161).second == 0;
        }
        EXPECT_EQ(switchedOff, organizer ? 1 : 0);
    }
}

// Typing and sending follow the chat right in a meeting: without bit 2 of
// right subject 5 the field and Send take nothing; outside meetings they
// always do.
TEST_F(ChatWidgetTest, InAMeetingTheChatRightDecidesWhetherOneMayType)
{
    EXPECT_TRUE(Box()->IsChatAllowed());
    const auto meeting = ChatSession::Make(340, klshared::kMeetingConnection);
    meeting->Add(meeting->Me(), kSpectator, L"Me");
    meeting->Add(ann, kPresenter, L"Ann");
    widget = MakeWidget(meeting);
    EXPECT_FALSE(Box()->IsChatAllowed());
    meeting->GetParticipantManager()->Received_MeetingCommand(
        kltest::ScriptedNetworkSide::Rights(meeting->Me(), 5, 2));
    EXPECT_TRUE(Box()->IsChatAllowed());
}

// The meeting settings a widget asked for, in order: (setting, value).
std::vector<std::pair<std::uint32_t, bool>> SettingsAskedFor(kltest::FakeIpcEndpoint& endpoint)
{
    std::vector<std::pair<std::uint32_t, bool>> asked;
    for (const auto& sent : endpoint.TakeSent())
    {
        const BCommand& command = sent.command;
        if (command.GetCommandType() == 11 && command.GetParamUChar(100).second == 245)
        {
            asked.emplace_back(command.GetParamUInt(160).second,
                               command.GetParamUChar(161).second != 0);
        }
    }
    return asked;
}

// The organizer's header menu lets participants chat with everybody: while
// they do not see each other it asks first (Cancel changes nothing,
// Activate switches on seeing and then chatting with everybody); while
// they see each other it only switches chatting.
TEST_F(ChatWidgetTest, ChatWithEverybodyAsksWhileParticipantsDoNotSeeEachOther)
{
    using Settings = std::vector<std::pair<std::uint32_t, bool>>;
    const auto meeting = ChatSession::Make(350, klshared::kMeetingConnection);
    meeting->Add(meeting->Me(), kOrganizer, L"Me");
    widget = MakeWidget(meeting);
    const auto entries = widget->GetMenuItems();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().identifier, CKLWidgetChatMac::kMenuChatWithEveryone);
    EXPECT_FALSE(entries.back().selected);

    const auto timers = std::make_shared<kltest::ManualTimerSource>();
    const std::string question =
        klhelper::WStringToUtf8(TranslateStringID(L"IDS_DLG_MULTICHAT_SEE_ALL_TITLE"));
    const struct
    {
        const wchar_t* answer;
        Settings asked;
    } cases[] = {
        {L"IDS_CANCEL", {}},
        {L"IDS_BUTTON_ACTIVATE", {{3, true}, {1, true}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(c.answer));
        kltest::MainThreadTestLoop main;
        SetMainThreadCall(main.call);
        klgui::MessageBoxEnvironment::Set({main.loop.get(), timers});
        bool pressed = false;
        main.RunWith(
            [&]
            {
                widget->OnWidgetMenuItem(CKLWidgetChatMac::kMenuChatWithEveryone);
                // Runs inside the question's modal loop.
                main.loop->Post(
                    [&]
                    {
                        const auto box = klplatform::HeadlessWindow::Find(question);
                        pressed =
                            box && box->Press(klhelper::WStringToUtf8(TranslateStringID(c.answer)));
                        main.loop->Post([&] { main.loop->Stop(0); });
                    });
            });
        klgui::MessageBoxEnvironment::Set({});
        SetMainThreadCall(nullptr);
        EXPECT_TRUE(pressed);
        EXPECT_EQ(SettingsAskedFor(*endpoint), c.asked);
    }

    // Activated, both are on; seeing each other, the entry switches
    // chatting alone, off and on again.
    const auto manager = meeting->GetParticipantManager();
    ASSERT_TRUE(manager->GetMeetingSetting(3) && manager->GetMeetingSetting(1));
    EXPECT_TRUE(widget->GetMenuItems().back().selected);
    for (const bool value : {false, true})
    {
        widget->OnWidgetMenuItem(CKLWidgetChatMac::kMenuChatWithEveryone);
        EXPECT_EQ(SettingsAskedFor(*endpoint), (Settings{{1, value}}));
    }
}

// The network side hands this participant a partner's chat lines and a
// presenter's screen only on a subscribed stream: the partners' chat and
// screen streams are subscribed, those announced before the subscription
// came and those after it; the own streams and other kinds of stream are
// not.
TEST(PartnerStreamSubscriptionTest, ThePartnersChatAndScreenStreamsAreSubscribed)
{
    const auto endpoint = std::make_shared<kltest::FakeIpcEndpoint>(4, 1 | 2);
    kltest::ScopedSessionEndpoint installed(endpoint);
    const auto session = ChatSession::Make(330, klshared::kRemoteControlConnection);
    const auto manager = session->GetParticipantManager();
    const ParticipantIdentifier partner(1000002, 40);
    using Network = kltest::ScriptedNetworkSide;
    manager->Received_MeetingCommand(
        Network::RegisterStream(2, partner, klhelper::StreamType_Chat));
    endpoint->TakeSent();
    klshared::PartnerStreamSubscription subscription(manager);
    for (const auto& registered :
         {Network::RegisterStream(3, session->Me(), klhelper::StreamType_Chat),
          Network::RegisterStream(4, partner, klhelper::StreamType_Video),
          Network::RegisterStream(5, partner, klhelper::StreamType_Chat),
          Network::RegisterStream(6, session->Me(), klhelper::StreamType_Screen),
          Network::RegisterStream(7, partner, klhelper::StreamType_Screen)})
    {
        manager->Received_MeetingCommand(registered);
    }
    std::vector<std::uint32_t> subscribed;
    for (const auto& sent : endpoint->TakeSent())
    {
        if (sent.command.GetCommandType() == 3 && sent.command.GetParamBool(100).second)
        {
            subscribed.push_back(sent.command.GetParamUInt(3).second);
        }
    }
    EXPECT_EQ(subscribed, (std::vector<std::uint32_t>{2, 5, 7}));
}

}  // namespace chat_widget_test
