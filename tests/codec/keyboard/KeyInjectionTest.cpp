/*
 * Tests typing in both directions without touching the real keyboard. Received key commands pass
 * through KeyCommandBridge, which checks access, and end as key events in a KeyEventRecorder.
 * Local key events pass through Keyboard and KeySender and end as commands in a slot. Characters
 * need a unicode key map whose build is normally a background job; the fixture queues these jobs,
 * so a test decides with RunBuilds when a map becomes ready. Expected events are compared whole,
 * including order and modifier flags.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>

#include "codec/keyboard/KeyCommandBridge.h"
#include "codec/keyboard/KeyInjectorSession.h"
#include "codec/keyboard/Keyboard.h"
#include "codec/keyboard/UnicodeKeyMap.h"
#include "core/wire/BCommand.h"
#include "platform/keyboard/KeyEventPoster.h"
#include "platform/keyboard/KeyboardLayouts.h"
#include "settings/records/RCAccessControl.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/codec/KeyCombinations.h"

namespace klshared
{
namespace
{

using klplatform::KeyEvent;
using klplatform::KeyEventRecorder;

constexpr std::uint32_t kShift = kEventFlagShift;
constexpr std::uint32_t kOption = kEventFlagOption;
constexpr std::uint32_t kCommand = kEventFlagCommand;
constexpr std::uint32_t kControl = kEventFlagControl;

// Leaves the text empty, so a comparison with this event also proves that the key was posted as a
// plain key and not as a unicode event.
KeyEvent Down(std::uint16_t keyCode, std::uint32_t flags = 0)
{
    return KeyEvent{keyCode, true, flags, {}};
}

KeyEvent Up(std::uint16_t keyCode, std::uint32_t flags = 0)
{
    return KeyEvent{keyCode, false, flags, {}};
}

// Makes failures readable. The text of an event is only marked as present, so two events that
// differ just in their characters look the same here.
std::string Describe(const std::vector<KeyEvent>& events)
{
    std::string text;
    for (const KeyEvent& event : events)
    {
        text += std::to_string(event.keyCode) + (event.isKeyDown ? " down " : " up ") +
                std::to_string(event.flags) + (event.text.empty() ? "" : " text") + "; ";
    }
    return text;
}

// Keeps the background builds of unicode key maps until the test runs them,
// and the US layout on an ANSI keyboard selected.
class KeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        klplatform::KeyboardLayoutSelection::Instance().SelectLayout(
            klplatform::kUSKeyboardLayoutId);
        klplatform::KeyboardLayoutSelection::Instance().SetPhysicalType(
            klplatform::PhysicalKeyboardType::ANSI);
        UnicodeKeyMapFactory::Instance().SetRunner([this](UnicodeKeyMapFactory::Job job)
                                                   { m_jobs.push_back(std::move(job)); });
    }

    void TearDown() override
    {
        // Jobs still queued must run while the fixture exists. The runner is then cleared because
        // it captures this fixture, and the factory is a shared instance that lives on after the
        // test.
        RunBuilds();
        UnicodeKeyMapFactory::Instance().SetRunner(nullptr);
        klplatform::KeyboardLayoutSelection::Instance().SelectLayout(
            klplatform::kUSKeyboardLayoutId);
    }

    // Runs up to count queued builds, oldest first; the default runs the queue until it is empty.
    // Each job is taken off the queue before it is called, so a job that queues another one does
    // not disturb the loop.
    void RunBuilds(std::size_t count = SIZE_MAX)
    {
        while (!m_jobs.empty() && count-- > 0)
        {
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            job();
        }
    }

    std::shared_ptr<KeyEventRecorder> m_recorder = std::make_shared<KeyEventRecorder>();
    std::deque<UnicodeKeyMapFactory::Job> m_jobs;
};

// Gives one fixed answer whatever the origin, for tests that are not about access.
class AllowKeys : public KeyCommandAccess
{
public:
    explicit AllowKeys(bool allow) : m_allow(allow) {}
    bool AllowsKeyInjection(const KeyCommandOrigin&) const override { return m_allow; }

private:
    bool m_allow;
};

using kltest::MakeKeyCombination;

TEST_F(KeyboardTest, HeldModifiersAreMergedOnlyIntoShortcutsAndNeverIntoDeadKeys)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint16_t> held;
        KeyCombination combination;
        std::vector<KeyEvent> typed;
    };
    // The held key codes are 55 Command, 59 Control, 58 Option, and 56 and 60 for the two Shifts.
    // A single held Command or Control is added to a plain key, but not when the combination
    // brings its own Shift or when Control and Option are held together. A held Shift is added to
    // space and tab but not to a letter, whose combination already says whether it needs Shift. In
    // the dead key case only the second key gets Command.
    const Case cases[] = {
        {"command, plain key", {55}, MakeKeyCombination(0), {Down(0, kCommand), Up(0, kCommand)}},
        {"command, key with shift",
         {55},
         MakeKeyCombination(0, kCarbonShiftKey),
         {Down(0, kShift), Up(0, kShift)}},
        {"control and option, plain key", {59, 58}, MakeKeyCombination(0), {Down(0), Up(0)}},
        {"control, plain key", {59}, MakeKeyCombination(0), {Down(0, kControl), Up(0, kControl)}},
        {"shift, space", {56}, MakeKeyCombination(49), {Down(49, kShift), Up(49, kShift)}},
        {"shift, tab", {60}, MakeKeyCombination(48), {Down(48, kShift), Up(48, kShift)}},
        {"shift, letter", {56}, MakeKeyCombination(0), {Down(0), Up(0)}},
        {"command, dead key then key",
         {55},
         MakeKeyCombination(14, 0, 14, kCarbonOptionKey),
         {Down(14, kOption), Up(14, kOption), Down(14, kCommand), Up(14, kCommand)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The held keys are never released, so each case needs its own session to start without
        // modifiers.
        KeyInjectorSession injector(m_recorder);
        m_recorder->Clear();
        injector.BeginTransaction();
        for (const std::uint16_t key : c.held)
        {
            injector.PostKeyCode(key, true);
        }
        // Pressing the held keys is recorded too. Remembering the count here lets the comparison
        // cut those events off and look only at what the combination typed.
        const std::size_t before = m_recorder->GetEvents().size();
        injector.PerformKeyCombination(c.combination);
        injector.EndTransaction();
        const auto events = m_recorder->GetEvents();
        const std::vector<KeyEvent> typed(events.begin() + static_cast<std::ptrdiff_t>(before),
                                          events.end());
        EXPECT_EQ(typed, c.typed) << Describe(typed);
    }
}

TEST_F(KeyboardTest, TransactionsHoldTheSourceAndMisuseIsLoggedNotPosted)
{
    kltest::LogFileCapture log;
    KeyInjectorSession injector(m_recorder);
    // Two rounds show that each transaction makes its own event source and gives it up at the end:
    // two were created in all and none is alive afterwards. The second round also starts without
    // modifiers, although key 56 was never released in the first.
    for (int round = 0; round < 2; ++round)
    {
        injector.BeginTransaction();
        injector.PostKeyCode(56, true);
        injector.PostKeyCode(60, true);
        injector.PostKeyCode(60, false);
        injector.EndTransaction();
    }
    EXPECT_EQ(m_recorder->CountSourcesCreated(), 2);
    EXPECT_EQ(m_recorder->CountLiveSources(), 0);
    // Either Shift released clears Shift.
    EXPECT_EQ(injector.ReceivedModifiers(), 0u);
    // Index 0 is the press of key 56. Key 60 then goes down with Shift set, and its release
    // already carries no Shift although 56 is still down.
    EXPECT_EQ(m_recorder->GetEvents()[1], Down(60, kShift));
    EXPECT_EQ(m_recorder->GetEvents()[2], Up(60));
    EXPECT_FALSE(log.Contains("KeyInjectorSession"));

    m_recorder->Clear();
    // Outside a transaction both ways of posting only write to the log, each under its own method
    // name, and no event reaches the recorder.
    injector.PostKeyCode(0, true);
    injector.PostUnicode(u'x');
    EXPECT_TRUE(m_recorder->GetEvents().empty());
    EXPECT_TRUE(
        log.Contains("-[KeyInjectorSession postKeyCode:modifierFlags:isKeyDown:isDeadKey:]: "
                     "Not part of transaction"));
    EXPECT_TRUE(log.Contains("-[KeyInjectorSession postUnicode:]: Not part of transaction"));

    injector.EndTransaction();  // wraps: counts as open, makes a source
    EXPECT_EQ(m_recorder->CountLiveSources(), 1);
    injector.BeginTransaction();  // back to 0
    EXPECT_EQ(m_recorder->CountLiveSources(), 0);
    EXPECT_FALSE(log.Contains("Imbalanced"));

    // From here the recorder refuses to make sources, so opening a transaction fails. The recorder
    // belongs to this test alone, so the setting need not be restored.
    m_recorder->SetSourcesAvailable(false);
    injector.BeginTransaction();
    injector.PostKeyCode(0, true);
    injector.EndTransaction();
    EXPECT_TRUE(log.Contains("CGEventSourceCreate failed"));
    // Closing the last transaction without a source.
    EXPECT_TRUE(log.Contains("Imbalanced key injection transactions."));
    // The text has one place for each of four modifiers, with a dash for one that is not set.
    // Shift fills the first place and Command the last.
    EXPECT_EQ(KeyInjectorSession::StringForModifiers2(kShift | kCommand), "S|-|-|C");
}

TEST_F(KeyboardTest, AUnicodeEventCarriesTheTextAndEndsWithAKeyUpWithTheHeldModifiers)
{
    KeyInjectorSession injector(m_recorder);
    injector.BeginTransaction();
    injector.PostKeyCode(55, true);
    injector.PostUnicode(0x263A);
    injector.EndTransaction();
    const auto events = m_recorder->GetEvents();
    ASSERT_EQ(events.size(), 3u);
    // The key-down has flags 0 even though Command is held, so the text is not taken for a
    // shortcut. The key-up that follows carries Command again, which keeps the modifier state
    // right for the next event. Both use key code 0, which here does not mean the letter a.
    EXPECT_EQ(events[1], (KeyEvent{0, true, 0, u"\u263A"}));
    EXPECT_EQ(events[2], Up(0, kCommand));
}

// Builds a command from parameter numbers and raw bytes. The length comes from the byte vector, so
// a case can send a parameter with an unexpected size, which the typed setters of a sender would
// not produce.
klhelper::BCommand KeyCommand(
    std::initializer_list<std::pair<std::uint8_t, std::vector<std::uint8_t>>> parameters)
{
    klhelper::BCommand command(kKeyCommandType, 1u);
    for (const auto& parameter : parameters)
    {
        command.AddParam(parameter.first, parameter.second.data(),
                         static_cast<std::int32_t>(parameter.second.size()));
    }
    return command;
}

// Writes the lowest byte first, as the commands carry numbers: 0x10061 becomes 61 00 01 00.
std::vector<std::uint8_t> U32(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

std::vector<std::uint8_t> U8(std::uint8_t value)
{
    return {value};
}

// A reset releases Shift, Option, Control and Command, in this order and with no flags, whether or
// not they were held.
const std::vector<KeyEvent> kResetEvents = {Up(56), Up(58), Up(59), Up(55)};

TEST_F(KeyboardTest, ReceivedKeyCommandsDriveTheInjectorOnceTheMapIsReady)
{
    auto bridge = KeyCommandBridge::Create({}, std::make_shared<AllowKeys>(true), m_recorder);
    // Any received character or key makes the map; its build makes the
    // keyboard ready.
    bridge->ProcessKeyCommand(KeyCommand({{1, U32(u'a')}}), {});
    RunBuilds();
    struct Case
    {
        const char* name;
        klhelper::BCommand command;
        std::vector<KeyEvent> typed;
    };
    // In these commands parameter 0 is the virtual key, 1 the character, 2 key-up, 4 the extended
    // flag, 5 reset and 8 the specific key. A virtual key needs both 2 and 4 to be present, and
    // any value but 0 counts as set: 0x0D with key-up 2 and extended 1 releases key code 76. A
    // character must be 4 bytes long, of which only the lower 16 bits count, so 0x10061 types a
    // like 0x61.
    const Case cases[] = {
        {"reset and unicode: reset only", KeyCommand({{5, U32(1)}, {1, U32(u'a')}}), kResetEvents},
        {"reset of any value", KeyCommand({{5, U32(7)}}), kResetEvents},
        {"unicode of 2 bytes is a virtual key",
         KeyCommand({{1, {0x61, 0}}, {0, U32(0x41)}, {2, U8(0)}, {4, U8(0)}}),
         {Down(0)}},
        {"any key-up value releases",
         KeyCommand({{0, U32(0x0D)}, {2, U8(2)}, {4, U8(1)}}),
         {Up(76)}},
        {"key-up without extended flag", KeyCommand({{0, U32(0x41)}, {2, U8(0)}}), {}},
        {"neither key", KeyCommand({{2, U8(0)}, {4, U8(0)}}), {}},
        {"a key without a row", KeyCommand({{0, U32(0x20)}, {2, U8(0)}, {4, U8(0)}}), {}},
        {"the upper half of a unicode is ignored",
         KeyCommand({{1, U32(0x10061)}}),
         {Down(0), Up(0)}},
        {"capital through shift", KeyCommand({{1, U32(u'A')}}), {Down(0, kShift), Up(0, kShift)}},
        {"e acute through the dead key",
         KeyCommand({{1, U32(0xE9)}}),
         {Down(14, kOption), Up(14, kOption), Down(14), Up(14)}},
        {"control character as unicode event",
         KeyCommand({{1, U32(0x0D)}}),
         {KeyEvent{0, true, 0, u"\r"}, Up(0)}},
        {"nothing of its kind", KeyCommand({{9, U32(1)}}), {}},
        // Last: the partner holds Shift from here on.
        {"the specific key wins",
         KeyCommand({{0, U32(0x10)}, {8, U32(0xA1)}, {2, U8(0)}, {4, U8(0)}}),
         {Down(60, kShift)}},
    };
    kltest::LogFileCapture log;
    // All cases share one bridge, so a modifier left down by one case would still be held in the
    // next. Only the recorder is emptied in between, which also drops the a typed when the map
    // became ready.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_recorder->Clear();
        bridge->ProcessKeyCommand(c.command, {});
        EXPECT_EQ(m_recorder->GetEvents(), c.typed) << Describe(m_recorder->GetEvents());
    }
    // This comes from the case without a row: 0x20 is logged in decimal. Nothing is posted for it,
    // so the log line is the only trace.
    EXPECT_TRUE(log.Contains("virtual key 32"));
}

TEST_F(KeyboardTest, ItemsReceivedBeforeAnyMapIsReadyAreReplayedInArrivalOrder)
{
    auto bridge = KeyCommandBridge::Create({}, std::make_shared<AllowKeys>(true), m_recorder);
    KeySender sender({});
    std::vector<klhelper::BCommand> sent;
    // The commands come from a real KeySender instead of being built by hand, so the test also
    // shows that both sides agree on the format of a command.
    sender.SetSendKeySlot([&sent](const klhelper::BCommand& command, std::int64_t)
                          { sent.push_back(command); });
    sender.SendUnicode(u'b', 1);
    sender.SendVirtualKey(0xA1, 1, false, true);  // right Shift down
    sender.SendUnicode(u'b', 1);
    sender.SendVirtualKey(0xA1, 1, false, false);
    sender.SendUnicode(0xE9, 1);
    for (const auto& command : sent)
    {
        bridge->ProcessKeyCommand(command, {});
    }
    // Keys have to wait as well as characters. If the Shift press were posted at once, it would
    // overtake the b received before it.
    EXPECT_TRUE(m_recorder->GetEvents().empty());
    RunBuilds();
    // Key code 11 is b. The second b has no Shift although key 60 is down, since a held Shift is
    // not added to letters. The last four events type the e acute as Option with key 14, then key
    // 14 alone.
    const std::vector<KeyEvent> expected = {Down(11), Up(11), Down(60, kShift),  Down(11),
                                            Up(11),   Up(60), Down(14, kOption), Up(14, kOption),
                                            Down(14), Up(14)};
    EXPECT_EQ(m_recorder->GetEvents(), expected) << Describe(m_recorder->GetEvents());
}

TEST_F(KeyboardTest, AnyMapFinishingStartsEveryWaitingKeyboard)
{
    auto first = KeyCommandBridge::Create({}, std::make_shared<AllowKeys>(true), m_recorder);
    auto second_recorder = std::make_shared<KeyEventRecorder>();
    auto second = KeyCommandBridge::Create({}, std::make_shared<AllowKeys>(true), second_recorder);
    first->ProcessKeyCommand(KeyCommand({{1, U32(u'a')}}), {});
    second->ProcessKeyCommand(KeyCommand({{1, U32(u'b')}}), {});
    // Each keyboard queues its own build, so running just one leaves the second keyboard without a
    // table.
    ASSERT_EQ(m_jobs.size(), 2u);
    RunBuilds(1);
    EXPECT_EQ(m_recorder->GetEvents(), (std::vector<KeyEvent>{Down(0), Up(0)}));
    // The second keyboard's own table is not built yet: it types by text.
    EXPECT_EQ(second_recorder->GetEvents(),
              (std::vector<KeyEvent>{KeyEvent{0, true, 0, u"b"}, Up(0)}));
    RunBuilds();
    second_recorder->Clear();
    second->ProcessKeyCommand(KeyCommand({{1, U32(u'b')}}), {});
    // With its own table built, the second keyboard types the same character by key code 11
    // instead of by text.
    EXPECT_EQ(second_recorder->GetEvents(), (std::vector<KeyEvent>{Down(11), Up(11)}));
}

TEST_F(KeyboardTest, RefusedKeyCommandsReachNothingAndAreLoggedOnce)
{
    const klhelper::ParticipantIdentifier partner(7, 1);
    const klhelper::ParticipantIdentifier stranger(7, 2);
    // Makes an access check with a fixed partner. Outside a meeting the meeting query is left
    // empty, so meetingAllows has no effect unless inMeeting is true.
    auto access = [&](int profile, bool meetingAllows, bool inMeeting)
    {
        return std::make_shared<PartnerRemoteControlAccess>(
            [partner] { return std::optional<klhelper::ParticipantIdentifier>(partner); },
            [profile] { return klclientbase::RCAccessControl(profile); },
            inMeeting ? PartnerRemoteControlAccess::MeetingControlQuery(
                            [meetingAllows](const klhelper::ParticipantIdentifier&)
                            { return meetingAllows; })
                      : PartnerRemoteControlAccess::MeetingControlQuery());
    };
    struct Case
    {
        const char* name;
        std::shared_ptr<KeyCommandAccess> access;
        KeyCommandOrigin origin;
    };
    // Each case breaks one condition and leaves the others fulfilled, so a refusal can be traced
    // to that condition. A missing check refuses as well: without an access object nothing may be
    // typed.
    const Case cases[] = {
        {"no check installed", nullptr, {partner, false}},
        {"another participant", access(0, true, false), {stranger, false}},
        {"remote control denied",
         access(klclientbase::RCAccessControl::kDenyAllProfile, true, false),
         {partner, false}},
        {"meeting right missing", access(0, false, true), {partner, false}},
        {"a recording", access(0, true, false), {partner, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new capture and a new bridge for each case make the count exact: three commands are
        // refused, but the message appears once per bridge.
        kltest::LogFileCapture log;
        auto bridge = KeyCommandBridge::Create({}, c.access, m_recorder);
        // A character, a reset and a virtual key are handled differently once accepted, so each
        // kind has to be refused. Even a reset, which only releases keys, needs permission.
        for (const auto& command : {KeyCommand({{1, U32(u'a')}}), KeyCommand({{5, U32(1)}}),
                                    KeyCommand({{0, U32(0x41)}, {2, U8(0)}, {4, U8(0)}})})
        {
            bridge->ProcessKeyCommand(command, c.origin);
        }
        RunBuilds();
        EXPECT_TRUE(m_jobs.empty());
        EXPECT_TRUE(m_recorder->GetEntries().empty());
        EXPECT_EQ(log.CountContaining("are not allowed to control this computer"), 1u);
    }
    // The same rule lets the partner type.
    auto bridge = KeyCommandBridge::Create({}, access(0, true, true), m_recorder);
    // No build runs before the check, so a reset is carried out at once and does not wait for a
    // map as characters do.
    bridge->ProcessKeyCommand(KeyCommand({{5, U32(1)}}), {partner, false});
    EXPECT_EQ(m_recorder->GetEvents(), kResetEvents);
}

TEST_F(KeyboardTest, SentKeyCommandsFoldTheSidesOfModifiers)
{
    KeySender sender([] { return std::optional<std::uint32_t>(255); });
    std::vector<std::pair<klhelper::BCommand, std::int64_t>> sent;
    sender.SetSendKeySlot([&sent](const klhelper::BCommand& command, std::int64_t window)
                          { sent.emplace_back(command, window); });
    sender.SendVirtualKey(0xA1, -3, false, true);
    // Without the last argument the call sends a press and a release, which is why three calls
    // give four commands. The extended argument is true here and shows up in parameter 4.
    sender.SendVirtualKey(0xA2, 4, true);
    sender.SendVirtualKey(0x41, 4, false, false);
    ASSERT_EQ(sent.size(), 4u);
    const klhelper::BCommand& shift = sent[0].first;
    EXPECT_EQ(sent[0].second, -3);
    EXPECT_EQ(shift.GetCommandType(), kKeyCommandType);
    EXPECT_EQ(shift.GetParamUChar(254).second, 4);
    EXPECT_EQ(shift.GetParamUInt(245).second, 1u);
    // Reading a parameter gives its length and its value. The right Shift 0xA1 is sent as the
    // general 0x10 in parameter 0, with the exact key in parameter 8 for a receiver that tells the
    // sides apart.
    EXPECT_EQ(shift.GetParamUInt(0), std::make_pair(4u, 0x10u));
    EXPECT_EQ(shift.GetParamUInt(8), std::make_pair(4u, 0xA1u));
    // Both flags are sent as one byte even when they are 0. The receiving side ignores a virtual
    // key if the extended flag is missing, so they cannot be left out.
    EXPECT_EQ(shift.GetParamUChar(2), std::make_pair(1u, std::uint8_t{0}));
    EXPECT_EQ(shift.GetParamUChar(4), std::make_pair(1u, std::uint8_t{0}));
    EXPECT_EQ(sent[1].first.GetParamUInt(0).second, 0x11u);
    EXPECT_EQ(sent[1].first.GetParamUInt(8).second, 0xA2u);
    EXPECT_EQ(sent[1].first.GetParamUChar(4).second, 1);
    EXPECT_EQ(sent[2].first.GetParamUChar(2).second, 1);
    // A letter has no sides, so parameter 8 is absent and its length reads as 0.
    EXPECT_EQ(sent[3].first.GetParamUInt(8).first, 0u);
    EXPECT_TRUE(sender.IsRemoteMachineWindows());
    EXPECT_FALSE(sender.IsRemoteMachineLinux());
    EXPECT_FALSE(sender.IsInputAllowed());
    sender.SetInputAllowedCallback([] { return true; });
    EXPECT_TRUE(sender.IsInputAllowed());
    // Without a query the system of the partner is unknown and does not count as Windows.
    EXPECT_FALSE(KeySender({}).IsRemoteMachineWindows());
    EXPECT_TRUE(
        KeySender([] { return std::optional<std::uint32_t>(32768); }).IsRemoteMachineLinux());
}

// What a sent key command says, in short: "vk 0x12 down", "u 229".
std::string Sent(const klhelper::BCommand& command)
{
    char text[64];
    // The length decides whether a character is present, since a missing parameter has length 0.
    // The character is looked at first, so a command with both would be described by it alone.
    if (command.GetParamUInt(kKeyParamUnicode).first == 4)
    {
        std::snprintf(text, sizeof(text), "u %u", command.GetParamUInt(kKeyParamUnicode).second);
        return text;
    }
    const auto specific = command.GetParamUInt(kKeyParamSpecificKey);
    // The side is printed in decimal and the key in hexadecimal, so a right Shift reads "vk 0x10
    // side 161". The temporary string behind c_str() lives until snprintf returns.
    std::snprintf(text, sizeof(text), "vk %#x%s%s%s",
                  command.GetParamUInt(kKeyParamVirtualKey).second,
                  specific.first == 4 ? (" side " + std::to_string(specific.second)).c_str() : "",
                  command.GetParamUChar(kKeyParamExtended).second != 0 ? " ext" : "",
                  command.GetParamUChar(kKeyParamKeyUp).second != 0 ? " up" : " down");
    return text;
}

LocalKeyEvent Local(int type, std::uint16_t keyCode, std::uint32_t flags,
                    std::u16string characters = {})
{
    LocalKeyEvent event;
    event.type = type;
    event.keyCode = keyCode;
    event.modifierFlags = flags;
    // The same window number is expected by the slot in SentKeys, which proves that it travels
    // from the event to the sent command.
    event.windowNumber = 9;
    event.charactersIgnoringModifiers = std::move(characters);
    return event;
}

constexpr std::uint32_t kWindowsOS = 1;
constexpr std::uint32_t kMacOS = 16384;

// Couples a bridge with a list of the commands it sends, in short form. The callbacks capture this
// object, so it must stay where it was constructed for as long as the bridge is used.
struct SentKeys
{
    explicit SentKeys(std::uint32_t os, bool inputAllowed = true, bool combinations = true)
        : bridge(KeyCommandBridge::Create([os] { return std::optional<std::uint32_t>(os); },
                                          std::make_shared<AllowKeys>(true)))
    {
        bridge->SetSendKeySlot(
            [this](const klhelper::BCommand& command, std::int64_t window)
            {
                EXPECT_EQ(window, 9);
                sent.push_back(Sent(command));
            });
        bridge->SetInputAllowedCallback([inputAllowed] { return inputAllowed; });
        // The setting is read through the object at each query, so a test can change
        // sendCombinations later and the keyboard sees the new value.
        bridge->GetKeyboard().SetSendKeyCombinationsSetting([this]
                                                            { return this->sendCombinations; });
        sendCombinations = combinations;
    }

    std::unique_ptr<KeyCommandBridge> bridge;
    std::vector<std::string> sent;
    bool sendCombinations = true;
};

TEST_F(KeyboardTest, LocalKeyEventsBecomeTheKeyCommandsThePartnerExpects)
{
    using L = LocalKeyEvent;
    {
        SentKeys keys(kWindowsOS);
        Keyboard& keyboard = keys.bridge->GetKeyboard();
        // A modifier event does not say whether the key went down; that follows from its flags.
        // Key 62 with 0x40000, the Control flag, is a press and with 0 a release. Key 57, caps
        // lock, sends nothing.
        keyboard.ProcessKeyEvent(Local(L::FlagsChanged, 60, 0x20000));
        keyboard.ProcessKeyEvent(Local(L::FlagsChanged, 62, 0x40000));
        keyboard.ProcessKeyEvent(Local(L::FlagsChanged, 62, 0));
        keyboard.ProcessKeyEvent(Local(L::FlagsChanged, 57, 0x10000));
        // With Option held, Shift is not sent to a Windows partner.
        keyboard.ProcessKeyEvent(Local(L::FlagsChanged, 56, 0x80000 | 0x20000));
        EXPECT_EQ(keys.sent,
                  (std::vector<std::string>{"vk 0x10 side 161 down", "vk 0x11 side 162 down",
                                            "vk 0x11 side 162 up"}));
        keys.sent.clear();
        // The a with ring above, typed with Option.
        keyboard.ProcessString(u"\u00E5", Local(L::KeyDown, 0, 0x80000));
        // The character must arrive without Option held, or Windows could take it for a shortcut.
        // The last Option command before "u 229" is therefore a release, and the last one after it
        // is a press, which restores the key the user still holds. 229 is 0xE5, the a with ring.
        EXPECT_EQ(keys.sent,
                  (std::vector<std::string>{"vk 0x12 up", "vk 0x12 down", "vk 0x12 up", "u 229",
                                            "vk 0x12 down", "vk 0x12 up", "vk 0x12 down"}));
        keys.sent.clear();
        // Command+Z on a German layout (the key of "y" here) is the key of
        // "z" on the US layout.
        EXPECT_TRUE(keyboard.ProcessKeyEquivalent(Local(L::KeyDown, 16, 0x100000, u"Z")));
        // Each editing command sends a full press and release. Enter on the number pad keeps its
        // extended flag, and the backtab is sent as a plain 0x9, without a Shift command of its
        // own.
        keyboard.InsertNewline(Local(L::KeyDown, 76, 0));
        keyboard.InsertBacktab(Local(L::KeyDown, 48, 0x20000));
        keyboard.CancelOperation(Local(L::KeyDown, 53, 0));
        EXPECT_EQ(keys.sent, (std::vector<std::string>{
                                 "vk 0x5a down", "vk 0x5a up", "vk 0xd ext down", "vk 0xd ext up",
                                 "vk 0x9 down", "vk 0x9 up", "vk 0x1b down", "vk 0x1b up"}));
    }
    {
        SentKeys keys(kMacOS);
        // A Mac partner gets the key equivalent as a character, 32 for the space, and the text
        // without Option being released around it.
        EXPECT_TRUE(
            keys.bridge->GetKeyboard().ProcessKeyEquivalent(Local(L::KeyDown, 49, 0x100000, u" ")));
        keys.bridge->GetKeyboard().ProcessString(u"\u00E5", Local(L::KeyDown, 0, 0x80000));
        EXPECT_EQ(keys.sent, (std::vector<std::string>{"u 32", "u 229"}));
    }
    {
        // Input not allowed: modifiers and key equivalents stay here; text
        // goes to the slot, which drops it in the session.
        SentKeys keys(kWindowsOS, false);
        Keyboard& keyboard = keys.bridge->GetKeyboard();
        keyboard.ProcessKeyEvent(Local(L::FlagsChanged, 56, 0x20000));
        EXPECT_FALSE(keyboard.ProcessKeyEquivalent(Local(L::KeyDown, 6, 0x100000, u"z")));
        keyboard.ProcessString(u"x", Local(L::KeyDown, 7, 0));
        EXPECT_EQ(keys.sent, (std::vector<std::string>{"u 120"}));
    }
}

TEST_F(KeyboardTest, TheUserIsAskedOnceWhetherCommandCombinationsGoToWindows)
{
    using L = LocalKeyEvent;
    SentKeys keys(kWindowsOS, true, false);
    Keyboard& keyboard = keys.bridge->GetKeyboard();
    int asked = 0;
    keyboard.SetAskSendKeyCombinations([&] { ++asked; });
    // The false result means that the combination was not sent and is left to this computer. The
    // first refusal also asks the user; the second shows that the question is not repeated.
    EXPECT_FALSE(keyboard.ProcessKeyEquivalent(Local(L::KeyDown, 6, 0x100000, u"z")));
    EXPECT_FALSE(keyboard.ProcessKeyEquivalent(Local(L::KeyDown, 6, 0x100000, u"z")));
    EXPECT_EQ(asked, 1);
    // Plain keys are not combinations.
    keyboard.ProcessKeyEvent(Local(L::FlagsChanged, 56, 0x20000));
    EXPECT_EQ(keys.sent, (std::vector<std::string>{"vk 0x10 down"}));
    // The answer, stored in the setting, counts from then on.
    keys.sendCombinations = true;
    EXPECT_TRUE(keyboard.ProcessKeyEquivalent(Local(L::KeyDown, 6, 0x100000, u"z")));

    // A user who suppressed the question is never asked.
    auto suppressed = KeyCommandBridge::Create([] { return std::optional<std::uint32_t>(1); },
                                               std::make_shared<AllowKeys>(true), nullptr, false);
    suppressed->SetInputAllowedCallback([] { return true; });
    int askedSuppressed = 0;
    suppressed->GetKeyboard().SetAskSendKeyCombinations([&] { ++askedSuppressed; });
    EXPECT_FALSE(
        suppressed->GetKeyboard().ProcessKeyEquivalent(Local(L::KeyDown, 6, 0x100000, u"z")));
    EXPECT_EQ(askedSuppressed, 0);
}

}  // namespace
}  // namespace klshared
