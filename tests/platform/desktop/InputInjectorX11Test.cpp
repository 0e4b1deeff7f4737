#include "platform/desktop/InputInjectorX11.h"

#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/desktop/LocalInputKeeper.h"
#include "platform/desktop/VirtualKeySymbols.h"
#include "tests/platform/desktop/XInputDevices.h"

namespace klplatform
{
namespace
{

bool SetLayout(const std::string& layout)
{
    const std::string command = "setxkbmap -display \"$DISPLAY\" " + layout;
    return std::system(command.c_str()) == 0;
}

// What the server's own translation (Xlib's XKB) makes of the stroke: the
// keysym a client reads from the key with those modifiers in the current
// group.
KeySym Translate(Display* display, const KeyStroke& stroke)
{
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    unsigned consumed = 0;
    KeySym symbol = NoSymbol;
    // The locks in effect (Caps Lock, Num Lock) count with the stroke's own.
    XkbLookupKeySym(display, stroke.keycode,
                    XkbBuildCoreState(stroke.modifiers | state.locked_mods, state.group), &consumed,
                    &symbol);
    return symbol;
}

// Locks or unlocks Caps Lock as its key at the desktop does.
void LockCaps(Display* display, bool locked)
{
    XkbLockModifiers(display, XkbUseCoreKbd, LockMask, locked ? LockMask : 0);
    XSync(display, False);
}

class InputInjectorX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_display =
            XkbOpenDisplay(std::getenv("DISPLAY"), nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_display, nullptr);
    }
    void TearDown() override
    {
        LockCaps(m_display, false);
        SetLayout("us");
        if (m_display != nullptr)
        {
            XCloseDisplay(m_display);
        }
    }

    Display* m_display = nullptr;
};

TEST_F(InputInjectorX11Test, EachCharacterIsFoundAtTheKeyAndLevelOfTheLayout)
{
    const struct
    {
        const char* layout;
        bool capsLocked;
        std::u32string characters;
    } cases[] = {
        {"us", false, U"az@#|~1!{}<>\"'"},
        {"de", false, U"azyZY@€üÜöß<>|{}~\"'"},
        {"fr", false, U"aqAQ&é@€"},
        // The desktop's Caps Lock locked: each character still itself ("ß"
        // is on no level of its key then, whose Caps Lock gives "ẞ").
        {"us", true, U"azAZ1!@"},
        {"de", true, U"azyZYüÜö@€1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.layout) + (c.capsLocked ? " with Caps Lock" : ""));
        ASSERT_TRUE(SetLayout(c.layout));
        LockCaps(m_display, c.capsLocked);
        InputInjectorX11 injector(std::getenv("DISPLAY"));
        for (const char32_t character : c.characters)
        {
            SCOPED_TRACE(static_cast<std::uint32_t>(character));
            const std::uint32_t keysym = KeySymForCharacter(character);
            const auto stroke = injector.FindKeySym(keysym);
            ASSERT_TRUE(stroke.has_value());
            EXPECT_EQ(Translate(m_display, *stroke), keysym);
        }
    }
}

// A window of the test's own with the focus: what reaches it is what a
// program at the desktop reads.
class FocusedWindow
{
public:
    explicit FocusedWindow(Display* display) : m_display(display)
    {
        m_window =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
        XSelectInput(display, m_window, KeyPressMask | ExposureMask);
        XMapRaised(display, m_window);
        XSync(display, False);
        XSetInputFocus(display, m_window, RevertToParent, CurrentTime);
        XSync(display, False);
    }
    ~FocusedWindow() { XDestroyWindow(m_display, m_window); }

    // The keysyms of the key presses that came within `limit`, read with
    // the state they came with, until `count` arrived.
    std::vector<KeySym> Read(std::size_t count, std::chrono::seconds limit)
    {
        std::vector<KeySym> read;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (read.size() < count && std::chrono::steady_clock::now() < deadline)
        {
            if (XPending(m_display) == 0)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type != KeyPress)
            {
                continue;
            }
            unsigned consumed = 0;
            KeySym symbol = NoSymbol;
            XkbLookupKeySym(m_display, static_cast<KeyCode>(event.xkey.keycode), event.xkey.state,
                            &consumed, &symbol);
            if (!IsModifierKey(symbol))
            {
                read.push_back(symbol);
            }
        }
        return read;
    }

private:
    Display* m_display;
    Window m_window = 0;
};

TEST_F(InputInjectorX11Test, TypedCharactersReachTheFocusedWindowAsThoseCharacters)
{
    ASSERT_TRUE(SetLayout("de"));
    FocusedWindow window(m_display);
    InputInjectorX11 injector(std::getenv("DISPLAY"));
    // The smiley is on no layout: it is typed on a spare key bound to it.
    const std::u32string text = U"@€üzyZ☺";
    // With the partner's Shift held, a character of the first level stays
    // itself.
    ASSERT_TRUE(injector.SetKey(KeySymsForVirtualKey(0x10, false), true));
    for (const char32_t character : text)
    {
        EXPECT_TRUE(injector.TypeCharacter(character));
    }
    ASSERT_TRUE(injector.SetKey(KeySymsForVirtualKey(0x10, false), false));
    std::vector<KeySym> expected;
    for (const char32_t character : text)
    {
        expected.push_back(KeySymForCharacter(character));
    }
    EXPECT_EQ(window.Read(expected.size(), std::chrono::seconds(10)), expected);
}

// While the local input is blocked, the display's own keyboard and mouse
// are off (as xinput reads them) and the XTEST devices are not: the
// partner's keys still reach the window, and a device that comes on is
// switched off. Unblocked, and at the injector's end, they are on again;
// without a keeper nothing is switched off.
TEST_F(InputInjectorX11Test, BlockedLocalInputSwitchesOffTheDisplaysOwnDevicesOnly)
{
    ASSERT_TRUE(SetLayout("us"));
    const std::unique_ptr<LocalInputKeeper> keeper = LocalInputKeeper::Start();
    const auto expectDevices = [](bool ownOn)
    {
        const struct
        {
            const char* device;
            bool on;
        } expected[] = {{kXvfbKeyboard, ownOn},
                        {kXvfbMouse, ownOn},
                        {kXTestKeyboard, true},
                        {kXTestPointer, true}};
        for (const auto& row : expected)
        {
            EXPECT_EQ(DeviceEnabledByXinput(row.device), std::optional<bool>(row.on)) << row.device;
        }
    };
    {
        InputInjectorX11 unkept(std::getenv("DISPLAY"));
        EXPECT_FALSE(unkept.CanBlockLocalInput());
        EXPECT_FALSE(unkept.SetLocalInputBlocked(true));
        EXPECT_FALSE(unkept.IsLocalInputBlocked());
        expectDevices(true);
    }
    {
        FocusedWindow window(m_display);
        InputInjectorX11 injector(std::getenv("DISPLAY"), keeper.get());
        EXPECT_TRUE(injector.CanBlockLocalInput());
        ASSERT_TRUE(injector.SetLocalInputBlocked(true));
        EXPECT_TRUE(injector.IsLocalInputBlocked());
        expectDevices(false);
        EXPECT_TRUE(injector.TypeCharacter(U'a'));
        EXPECT_TRUE(injector.TypeCharacter(U'b'));
        EXPECT_EQ(window.Read(2, std::chrono::seconds(10)), (std::vector<KeySym>{XK_a, XK_b}));
        // Switched on at the display (as a keyboard plugged in would come
        // on): off again once the injector takes the server's word of it.
        ASSERT_EQ(std::system(("xinput --enable \"" + std::string(kXvfbKeyboard) + "\"").c_str()),
                  0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            injector.TakeEvents();
        } while (DeviceEnabledByXinput(kXvfbKeyboard) != std::optional<bool>(false) &&
                 std::chrono::steady_clock::now() < deadline);
        expectDevices(false);
        ASSERT_TRUE(injector.SetLocalInputBlocked(false));
        EXPECT_FALSE(injector.IsLocalInputBlocked());
        expectDevices(true);
        ASSERT_TRUE(injector.SetLocalInputBlocked(true));
        expectDevices(false);
    }
    expectDevices(true);
}

// The keeper gone while the input is off: the next device switched on at
// the display cannot be noted, so the block is given up (every device on
// again) and not offered any more, since nothing would switch the devices
// on should this process end.
TEST_F(InputInjectorX11Test, ALostKeeperGivesTheBlockUp)
{
    const std::unique_ptr<LocalInputKeeper> keeper = LocalInputKeeper::Start();
    InputInjectorX11 injector(std::getenv("DISPLAY"), keeper.get());
    ASSERT_TRUE(injector.SetLocalInputBlocked(true));
    ASSERT_EQ(DeviceEnabledByXinput(kXvfbKeyboard), std::optional<bool>(false));
    ASSERT_EQ(::kill(keeper->ProcessId(), SIGKILL), 0);
    ASSERT_EQ(::waitpid(keeper->ProcessId(), nullptr, 0), keeper->ProcessId());
    ASSERT_EQ(std::system(("xinput --enable \"" + std::string(kXvfbKeyboard) + "\"").c_str()), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (injector.IsLocalInputBlocked() && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        injector.TakeEvents();
    }
    EXPECT_FALSE(injector.IsLocalInputBlocked());
    EXPECT_EQ(DeviceEnabledByXinput(kXvfbKeyboard), std::optional<bool>(true));
    EXPECT_EQ(DeviceEnabledByXinput(kXvfbMouse), std::optional<bool>(true));
    EXPECT_FALSE(injector.CanBlockLocalInput());
    EXPECT_FALSE(injector.SetLocalInputBlocked(true));
    EXPECT_EQ(DeviceEnabledByXinput(kXvfbMouse), std::optional<bool>(true));
}

// The person at the desktop locked Caps Lock: what the partner types comes
// out as typed, in both cases, and the lock stays as it was.
TEST_F(InputInjectorX11Test, ALockedCapsLockLeavesTypedCharactersAsTheyAre)
{
    ASSERT_TRUE(SetLayout("de"));
    LockCaps(m_display, true);
    FocusedWindow window(m_display);
    InputInjectorX11 injector(std::getenv("DISPLAY"));
    // "ß" on a spare key: its own key gives "ẞ" under Caps Lock.
    const std::u32string text = U"aZüÖy1ß";
    for (const char32_t character : text)
    {
        EXPECT_TRUE(injector.TypeCharacter(character));
    }
    std::vector<KeySym> expected;
    for (const char32_t character : text)
    {
        expected.push_back(KeySymForCharacter(character));
    }
    EXPECT_EQ(window.Read(expected.size(), std::chrono::seconds(10)), expected);
    XkbStateRec state{};
    XkbGetState(m_display, XkbUseCoreKbd, &state);
    EXPECT_EQ(state.locked_mods & LockMask, static_cast<unsigned>(LockMask));
}

TEST_F(InputInjectorX11Test, VirtualKeysPressTheirKeysAndAResetReleasesWhatIsHeld)
{
    ASSERT_TRUE(SetLayout("de"));
    FocusedWindow window(m_display);
    InputInjectorX11 injector(std::getenv("DISPLAY"));
    // The Z key names the letter z, wherever the layout has it.
    ASSERT_TRUE(injector.SetKey(KeySymsForVirtualKey(0x5A, false), true));
    ASSERT_TRUE(injector.SetKey(KeySymsForVirtualKey(0x5A, false), false));
    ASSERT_TRUE(injector.SetKey(KeySymsForVirtualKey(0x0D, false), true));
    ASSERT_TRUE(injector.SetKey(KeySymsForVirtualKey(0x0D, false), false));
    EXPECT_EQ(window.Read(2, std::chrono::seconds(10)), (std::vector<KeySym>{XK_z, XK_Return}));

    ASSERT_TRUE(injector.SetKey(KeySymsForVirtualKey(0x10, false), true));
    injector.ReleaseAll();
    XkbStateRec state{};
    // The release reaches the server before the state is asked.
    for (int i = 0; i < 100; ++i)
    {
        XkbGetState(m_display, XkbUseCoreKbd, &state);
        if ((state.mods & ShiftMask) == 0)
        {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(state.mods & ShiftMask, 0u);
}

}  // namespace
}  // namespace klplatform
