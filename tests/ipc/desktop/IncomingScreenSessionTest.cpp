#include "ipc/desktop/IncomingScreenSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/decoder/CScreenUpdateDecoder.h"
#include "codec/keyboard/KeySender.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/FeatureNotSupportedCommand.h"
#include "ipc/desktop/input/DesktopInput.h"
#include "ipc/desktop/screen/PatternScreenSource.h"
#include "participants/AccessControlCommandHelpers.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/ScriptedSocket.h"

namespace
{

using klhelper::BCommand;
using klshared::IncomingScreenSession;

IncomingScreenSession::Options SmallScreen()
{
    IncomingScreenSession::Options options;
    options.width = 640;
    options.height = 400;
    options.frameInterval = std::chrono::milliseconds(5);
    return options;
}

// The key count of the screen the partner has decoded from what was sent.
std::uint32_t ShownKeys(const std::vector<BCommand>& sent,
                        const IncomingScreenSession::Options& size)
{
    const klshared::SyntheticScreen pattern(size.width, size.height);
    auto screen = std::make_shared<klshared::CBitmapBuffer>(
        size.width, size.height, 32, 0, klshared::Dimensions{},
        klshared::CBitmapBuffer::ColorFormat::Default);
    klshared::CScreenUpdateDecoder decoder;
    for (const BCommand& command : sent)
    {
        if (command.GetCommandType() == 2)
        {
            decoder.Decode(command, screen, {}, true);
        }
    }
    return pattern.ReadKeys(*screen);
}

BCommand Information()
{
    BCommand information(7, klhelper::ParticipantIdentifier(7, 3));
    information.AddParamUInt(0, 1000001);
    return information;
}

TEST(IncomingScreenSessionTest, ThePartnerSeesTheScreenAndItsInputIsLoggedInOrder)
{
    kltest::LogFileCapture log;
    const auto socket = std::make_shared<kltest::ScriptedSocket>();
    IncomingScreenSession session(socket, klhelper::ParticipantIdentifier(7, 3), Information(),
                                  SmallScreen());
    session.Start();
    // The connection information, the display parameters, then screen
    // updates of later frames.
    ASSERT_TRUE(kltest::WaitUntil([&] { return session.GetStatistics().frames >= 3; }));
    const auto sent = socket->Sent();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0].GetCommandType(), 7);
    EXPECT_EQ(sent[0].GetParamUInt(0).second, 1000001u);
    EXPECT_EQ(sent[1].GetCommandType(), 1);
    EXPECT_EQ(sent[2].GetCommandType(), 2);
    EXPECT_EQ(socket->LastFlags(), 136u);
    EXPECT_EQ(socket->LastMask(), 1u);

    klshared::KeySender keys({});
    keys.SetSendKeySlot([&socket](const BCommand& command, std::int64_t)
                        { socket->Push(command); });
    keys.SendVirtualKey(0x48, 0, false);  // 'H' down and up
    keys.SendUnicode(0x00E9, 0);
    ASSERT_TRUE(log.WaitForLine("Desktop process: input key unicode U+00E9"));
    const std::string text = log.Text();
    const auto down = text.find("input key down 0x48");
    const auto up = text.find("input key up 0x48");
    const auto unicode = text.find("input key unicode U+00E9");
    ASSERT_NE(down, std::string::npos);
    EXPECT_LT(down, up);
    EXPECT_LT(up, unicode);
    // Each of the three key commands shows on the screen.
    EXPECT_TRUE(kltest::WaitUntil([&] { return ShownKeys(socket->Sent(), SmallScreen()) == 3; }));

    // The channel's end ends the session; Stop afterwards only joins.
    socket->Close(false);
    ASSERT_TRUE(kltest::WaitUntil([&] { return session.HasEnded(); }));
    session.Stop();
    EXPECT_TRUE(log.Contains("Desktop process: screen sent, frames="));
}

// The screen is looked at rarely while nothing happens, and soon after the
// partner's key: the key shows long before the next of the slow frames.
TEST(IncomingScreenSessionTest, ThePartnersKeyIsLookedForSoonerThanTheNextFrame)
{
    const auto socket = std::make_shared<kltest::ScriptedSocket>();
    IncomingScreenSession::Options options = SmallScreen();
    options.frameInterval = std::chrono::minutes(10);
    options.inputFrameInterval = std::chrono::milliseconds(5);
    IncomingScreenSession session(socket, klhelper::ParticipantIdentifier(7, 3), Information(),
                                  options);
    session.Start();
    ASSERT_TRUE(kltest::WaitUntil([&] { return session.GetStatistics().frames >= 1; }));
    klshared::KeySender keys({});
    keys.SetSendKeySlot([&socket](const BCommand& command, std::int64_t)
                        { socket->Push(command); });
    keys.SendUnicode(0x0061, 0);
    EXPECT_TRUE(kltest::WaitUntil([&] { return ShownKeys(socket->Sent(), options) == 1; }));
    session.Stop();
}

// A screen that changes at a pace of its own is looked at again soon after
// each frame that changed, long before the next of the slow frames.
TEST(IncomingScreenSessionTest, AChangingScreenIsLookedAtAgainSoon)
{
    const auto socket = std::make_shared<kltest::ScriptedSocket>();
    IncomingScreenSession::Options options = SmallScreen();
    options.frameInterval = std::chrono::minutes(10);
    options.changingFrameInterval = std::chrono::milliseconds(5);
    IncomingScreenSession session(socket, klhelper::ParticipantIdentifier(7, 3), Information(),
                                  options);
    session.Start();
    // The pattern's frame counter changes in every frame.
    EXPECT_TRUE(kltest::WaitUntil([&] { return session.GetStatistics().frames >= 5; }));
    session.Stop();
}

TEST(IncomingScreenSessionTest, APartnerWhoseRecordDeniesRemoteControlOnlyWatches)
{
    using klclientbase::RCAccessControl;
    kltest::LogFileCapture log;
    const auto socket = std::make_shared<kltest::ScriptedSocket>();
    IncomingScreenSession::Options options = SmallScreen();
    options.localAccess = RCAccessControl(RCAccessControl::kFullAccessProfile);
    IncomingScreenSession session(socket, klhelper::ParticipantIdentifier(7, 3), Information(),
                                  options);
    session.Start();
    // This side offers its record right after the connection information.
    ASSERT_TRUE(kltest::WaitUntil([&] { return socket->Sent().size() >= 2; }));
    EXPECT_EQ(socket->Sent()[1].GetCommandType(),
              klclientbase::KLCommandAccessControlHelper::kCommandType);

    RCAccessControl viewOnly(RCAccessControl::kCustomProfile);
    viewOnly.SetRemoteControl(klclientbase::AccessDenied);
    BCommand answer(klclientbase::KLCommandAccessControlHelper::kCommandType,
                    klhelper::ParticipantIdentifier(7, 3));
    klclientbase::KLCommandAccessControlHelper::ApplyAccessControlToKLCommand(viewOnly, answer);
    socket->Push(answer);
    klshared::KeySender keys({});
    keys.SetSendKeySlot([&socket](const BCommand& command, std::int64_t)
                        { socket->Push(command); });
    keys.SendUnicode(0x0041, 0);
    ASSERT_TRUE(log.WaitForLine("Desktop process: refused input key unicode U+0041"));
    EXPECT_FALSE(log.Contains("Desktop process: input key"));
    // The screen goes on and counts no key.
    const auto frames = session.GetStatistics().frames;
    ASSERT_TRUE(kltest::WaitUntil([&] { return session.GetStatistics().frames > frames + 2; }));
    EXPECT_EQ(ShownKeys(socket->Sent(), options), 0u);
    session.Stop();
}

// A screen whose size can be chosen among two; it notes each change asked
// for and each restore.
class ResizableScreen : public klshared::PatternScreenSource
{
public:
    ResizableScreen() : PatternScreenSource(klshared::SyntheticScreen(640, 400)) {}
    std::wstring GetResolutions() const override { return L"1280x1024x32x60;1024x768x32x75"; }
    bool ChangeResolution(std::uint32_t width, std::uint32_t height) override
    {
        const bool offered = (width == 1280 && height == 1024) || (width == 1024 && height == 768);
        Note(std::to_string(width) + "x" + std::to_string(height) + (offered ? "" : " refused"));
        return offered;
    }
    void RestoreResolution() override { Note("restored"); }
    std::vector<std::string> Changes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_changes;
    }

private:
    void Note(std::string change)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_changes.push_back(std::move(change));
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_changes;
};

// A screen whose desktop stops being shared during the session: from the
// update the test asks for on, it says why once.
class StoppingScreen : public klshared::PatternScreenSource
{
public:
    StoppingScreen() : PatternScreenSource(klshared::SyntheticScreen(640, 400)) {}
    void Stop() { m_stopped = true; }
    std::optional<std::wstring> TakePatternScreenChange() override
    {
        if (!m_stopped || m_told)
        {
            return std::nullopt;
        }
        m_told = true;
        return std::wstring(L"Test pattern, not the desktop (stopped)");
    }

private:
    std::atomic<bool> m_stopped{false};
    bool m_told = false;
};

// The desktop that stops being shared during the session sends the partner
// its connection information again, saying why it sees the pattern screen,
// and tells this side's window; the first information said nothing of it,
// and it is said once.
TEST(IncomingScreenSessionTest, ThePartnerHearsWhyTheDesktopStoppedBeingShared)
{
    const auto socket = std::make_shared<kltest::ScriptedSocket>();
    const auto screen = std::make_shared<StoppingScreen>();
    IncomingScreenSession::Options options = SmallScreen();
    options.screen = screen;
    std::mutex toldMutex;
    std::vector<std::wstring> told;
    options.patternScreenChanged = [&](const std::wstring& notice)
    {
        std::lock_guard<std::mutex> lock(toldMutex);
        told.push_back(notice);
    };
    IncomingScreenSession session(socket, klhelper::ParticipantIdentifier(7, 3), Information(),
                                  options);
    session.Start();
    ASSERT_TRUE(kltest::WaitUntil([&] { return session.GetStatistics().frames >= 1; }));
    screen->Stop();
    const auto notices = [&]
    {
        std::vector<std::wstring> said;
        for (const BCommand& command : socket->Sent())
        {
            if (command.GetCommandType() == 7)
            {
                const auto notice = command.GetParamString(160);
                said.push_back(notice.first != 0 ? notice.second : L"-");
            }
        }
        return said;
    };
    ASSERT_TRUE(kltest::WaitUntil([&] { return notices().size() >= 2; }));
    const std::uint64_t frames = session.GetStatistics().frames;
    ASSERT_TRUE(kltest::WaitUntil([&] { return session.GetStatistics().frames >= frames + 3; }));
    session.Stop();
    EXPECT_EQ(notices(),
              (std::vector<std::wstring>{L"-", L"Test pattern, not the desktop (stopped)"}));
    EXPECT_EQ(told, (std::vector<std::wstring>{L"Test pattern, not the desktop (stopped)"}));
}

BCommand ResolutionChoice(std::uint32_t width, std::uint32_t height)
{
    BCommand choice(40, klhelper::ParticipantIdentifier(7, 3));
    choice.AddParamUInt(1, width);
    choice.AddParamUInt(2, height);
    choice.AddParamUInt(3, 32);
    choice.AddParamUInt(4, 60);
    choice.AddParamUInt(5, 1);
    return choice;
}

// A partner who controls the screen hears that it may change its size and
// which sizes there are; its choice of one of them drives the screen, one
// it does not offer is refused, and the end of the session brings back the
// size from before. A partner whose record denies remote control, or the
// participants of a meeting, hear of no sizes to choose and change none.
TEST(IncomingScreenSessionTest, APartnerInControlChoosesTheScreensResolutionUntilTheEnd)
{
    using klclientbase::RCAccessControl;
    struct Case
    {
        const char* what;
        std::optional<RCAccessControl> access;
        bool controls;
        std::vector<std::string> changes;
    };
    RCAccessControl viewOnly(RCAccessControl::kCustomProfile);
    viewOnly.SetRemoteControl(klclientbase::AccessDenied);
    const Case cases[] = {
        {"in control",
         RCAccessControl(RCAccessControl::kFullAccessProfile),
         true,
         {"1024x768", "800x600 refused", "restored"}},
        {"watching", viewOnly, false, {"restored"}},
        {"a meeting", std::nullopt, false, {"restored"}},
    };
    for (const Case& one : cases)
    {
        SCOPED_TRACE(one.what);
        kltest::LogFileCapture log;
        const auto socket = std::make_shared<kltest::ScriptedSocket>();
        const auto screen = std::make_shared<ResizableScreen>();
        IncomingScreenSession::Options options = SmallScreen();
        options.localAccess = one.access;
        options.screen = screen;
        IncomingScreenSession session(socket, klhelper::ParticipantIdentifier(7, 3), Information(),
                                      options);
        session.Start();
        ASSERT_TRUE(kltest::WaitUntil([&] { return session.GetStatistics().frames >= 1; }));
        const auto sent = socket->Sent();
        ASSERT_EQ(sent[0].GetCommandType(), 7);
        const auto changeable = sent[0].GetParamUInt(25);
        EXPECT_EQ(one.controls, changeable.first == 4 && changeable.second == 0);
        for (const BCommand& command : sent)
        {
            if (command.GetCommandType() == 1)
            {
                EXPECT_EQ(command.GetParamString(24).second, L"1280x1024x32x60;1024x768x32x75");
            }
        }
        if (one.access)
        {
            BCommand answer(klclientbase::KLCommandAccessControlHelper::kCommandType,
                            klhelper::ParticipantIdentifier(7, 3));
            klclientbase::KLCommandAccessControlHelper::ApplyAccessControlToKLCommand(*one.access,
                                                                                      answer);
            socket->Push(answer);
        }
        socket->Push(ResolutionChoice(1024, 768));
        socket->Push(ResolutionChoice(800, 600));
        ASSERT_TRUE(log.WaitForLine("Desktop process: the partner's resolution 800x600"));
        EXPECT_EQ(one.controls, log.Contains("Desktop process: the partner's resolution 1024x768 "
                                             "is set"));
        socket->Close(false);
        ASSERT_TRUE(kltest::WaitUntil([&] { return session.HasEnded(); }));
        session.Stop();
        EXPECT_EQ(one.changes, screen->Changes());
    }
}

// A desktop whose own keyboard and pointer can be switched off or not, as
// the shared X display's can with XInput 2 and a keeper.
class SwitchableInput : public klshared::DesktopInput
{
public:
    explicit SwitchableInput(bool switchable) : m_switchable(switchable) {}
    bool Post(const klshared::PartnerInputCommand&) override { return true; }
    void ReleaseAll() override {}
    bool SetLocalInputBlocked(bool blocked) override
    {
        if (m_switchable)
        {
            m_blocked = blocked;
        }
        return m_switchable;
    }
    bool IsLocalInputBlocked() const override { return m_blocked; }
    bool CanBlockLocalInput() const override { return m_switchable; }
    // As a desktop whose keeper went away: the block is given up.
    void TakeDesktopEvents() override
    {
        if (m_giveUp)
        {
            m_blocked = false;
        }
    }
    void GiveUpTheBlock() { m_giveUp = true; }

private:
    const bool m_switchable;
    std::atomic<bool> m_blocked{false};
    std::atomic<bool> m_giveUp{false};
};

// The partner's switch of this side's local input. The partner is offered
// the switch (the state in the connection information) only where the input
// can be switched off. What it asks for and this side cannot do (any switch
// without a desktop input to hold, the black screen on a screen that cannot
// be made black, the input of a desktop that cannot be switched) is told as
// the state kept and in words: the feature-not-supported notice with the
// standard text. A partner whose record denies remote control is refused
// without an answer, and a state the command does not know is passed over.
// The session's end switches the input on again.
TEST(IncomingScreenSessionTest, ThePartnersSwitchOfTheLocalInputIsMadeOrRefusedInWords)
{
    using klclientbase::RCAccessControl;
    const RCAccessControl fullAccess(RCAccessControl::kFullAccessProfile);
    RCAccessControl viewOnly(RCAccessControl::kCustomProfile);
    viewOnly.SetRemoteControl(klclientbase::AccessDenied);
    enum class Input
    {
        None,
        CanSwitch,
        CannotSwitch
    };
    struct Case
    {
        Input input;
        RCAccessControl access;
        std::uint32_t asked;
        const char* said;
        std::vector<std::uint32_t> told;
        std::size_t notices;
    };
    const Case cases[] = {
        {Input::None,
         fullAccess,
         2,
         "Desktop process: the local input cannot be switched off: the partner sees the pattern "
         "screen",
         {0},
         1},
        {Input::None,
         viewOnly,
         1,
         "Desktop process: the partner's switch of the local input is refused: the partner does "
         "not control this screen",
         {},
         0},
        {Input::None,
         fullAccess,
         5,
         "Desktop process: the partner asks for the unknown local input state 5",
         {},
         0},
        {Input::CanSwitch, fullAccess, 1, "Desktop process: the local input is off", {1}, 0},
        // The pattern screen cannot be made black: off, and said so.
        {Input::CanSwitch, fullAccess, 2, "Desktop process: the local input is off", {1}, 1},
        {Input::CannotSwitch, fullAccess, 1, "Desktop process: the local input is on", {0}, 1},
    };
    for (const Case& one : cases)
    {
        SCOPED_TRACE(testing::Message() << "input " << static_cast<int>(one.input) << ", asked "
                                        << one.asked << ": " << one.said);
        kltest::LogFileCapture log;
        const auto socket = std::make_shared<kltest::ScriptedSocket>();
        std::shared_ptr<SwitchableInput> input;
        if (one.input != Input::None)
        {
            input = std::make_shared<SwitchableInput>(one.input == Input::CanSwitch);
        }
        IncomingScreenSession::Options options = SmallScreen();
        options.input = input;
        options.localAccess = one.access;
        IncomingScreenSession session(socket, klhelper::ParticipantIdentifier(7, 3), Information(),
                                      options);
        session.Start();
        ASSERT_TRUE(kltest::WaitUntil([&] { return session.GetStatistics().frames >= 1; }));
        EXPECT_EQ(socket->Sent()[0].HasParam(9), one.input == Input::CanSwitch);
        BCommand answer(klclientbase::KLCommandAccessControlHelper::kCommandType,
                        klhelper::ParticipantIdentifier(7, 3));
        klclientbase::KLCommandAccessControlHelper::ApplyAccessControlToKLCommand(one.access,
                                                                                  answer);
        socket->Push(answer);
        BCommand choice(17, klhelper::ParticipantIdentifier(7, 3));
        choice.AddParamUInt(0, one.asked);
        socket->Push(choice);
        ASSERT_TRUE(log.WaitForLine(one.said));
        if (input)
        {
            EXPECT_EQ(input->IsLocalInputBlocked(), one.told == std::vector<std::uint32_t>{1});
        }
        session.Stop();
        if (input)
        {
            EXPECT_FALSE(input->IsLocalInputBlocked()) << "on again at the end";
        }
        std::vector<std::uint32_t> told;
        std::size_t notices = 0;
        const auto sent = socket->Sent();
        for (std::size_t index = 1; index < sent.size(); ++index)
        {
            const auto state = sent[index].GetParamUInt(9);
            if (sent[index].GetCommandType() == 7 && state.first == 4)
            {
                told.push_back(state.second);
            }
            if (sent[index].GetCommandType() == klhelper::featurenotsupported::kType)
            {
                ++notices;
                const auto textKind =
                    sent[index].GetParamUInt(klhelper::featurenotsupported::kParamTextKind);
                EXPECT_EQ(4u, textKind.first) << "the partner shows the standard text, not an "
                                                 "empty box";
                EXPECT_EQ(klhelper::featurenotsupported::kStandardText, textKind.second);
            }
        }
        EXPECT_EQ(one.told, told);
        EXPECT_EQ(one.notices, notices);
    }
}

// A block the desktop gives up by itself (its keeper gone) is logged, and
// the partner hears the input on again rather than the off it asked for.
TEST(IncomingScreenSessionTest, ABlockTheDesktopGivesUpIsToldToThePartner)
{
    kltest::LogFileCapture log;
    const auto socket = std::make_shared<kltest::ScriptedSocket>();
    const auto input = std::make_shared<SwitchableInput>(true);
    IncomingScreenSession::Options options = SmallScreen();
    options.input = input;
    const klclientbase::RCAccessControl access(klclientbase::RCAccessControl::kFullAccessProfile);
    options.localAccess = access;
    IncomingScreenSession session(socket, klhelper::ParticipantIdentifier(7, 3), Information(),
                                  options);
    session.Start();
    ASSERT_TRUE(kltest::WaitUntil([&] { return session.GetStatistics().frames >= 1; }));
    BCommand answer(klclientbase::KLCommandAccessControlHelper::kCommandType,
                    klhelper::ParticipantIdentifier(7, 3));
    klclientbase::KLCommandAccessControlHelper::ApplyAccessControlToKLCommand(access, answer);
    socket->Push(answer);
    BCommand choice(17, klhelper::ParticipantIdentifier(7, 3));
    choice.AddParamUInt(0, 1);
    socket->Push(choice);
    ASSERT_TRUE(log.WaitForLine("Desktop process: the local input is off"));
    input->GiveUpTheBlock();
    // Any command wakes the input thread, which takes the desktop's events.
    socket->Push(answer);
    ASSERT_TRUE(log.WaitForLine("Desktop process: the local input's block is given up"));
    session.Stop();
    std::vector<std::uint32_t> told;
    const auto sent = socket->Sent();
    for (std::size_t index = 1; index < sent.size(); ++index)
    {
        const auto state = sent[index].GetParamUInt(9);
        if (sent[index].GetCommandType() == 7 && state.first == 4)
        {
            told.push_back(state.second);
        }
    }
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(0u, told.back());
}

TEST(IncomingScreenSessionTest, StopEndsASessionWhoseChannelStaysOpen)
{
    const auto socket = std::make_shared<kltest::ScriptedSocket>();
    IncomingScreenSession session(socket, klhelper::ParticipantIdentifier(7, 3), Information(),
                                  SmallScreen());
    session.Start();
    ASSERT_TRUE(kltest::WaitUntil([&] { return session.GetStatistics().frames >= 1; }));
    const auto start = std::chrono::steady_clock::now();
    session.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(session.HasEnded());
    EXPECT_FALSE(socket->IsClosed());
}

}  // namespace
