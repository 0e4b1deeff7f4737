#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "codec/keyboard/KeyInjectorSession.h"

namespace klplatform
{
class KeyEventPoster;
}

namespace klshared
{

class KeySender;
class UnicodeKeyMap;

// A key event of this computer's window that shows the partner's screen.
struct LocalKeyEvent
{
    enum Type : int
    {
        KeyDown = 10,
        KeyUp = 11,
        FlagsChanged = 12
    };
    int type = KeyDown;
    std::uint16_t keyCode = 0;
    // Shift 0x20000, Control 0x40000, Option 0x80000, Command 0x100000.
    std::uint32_t modifierFlags = 0;
    std::int64_t windowNumber = 0;
    std::u16string charactersIgnoringModifiers;
};

// A received virtual-key command.
struct KeyboardVirtualKeyCommand
{
    std::uint32_t virtualKey = 0;
    bool extendedFlag = false;
    bool isKeyDown = false;
};

// The keyboard of one remote screen. Receiving: turns the partner's key
// commands into injected events, through the virtual-key table and the
// unicode key map; until any unicode key map has finished its first build
// the received items wait, in arrival order, and are replayed then.
// Sending (KeySender): see KeySender.h.
//
// Threads: received commands arrive on the session's command thread; the
// replay runs on the thread that finished a build. Both hold the keyboard's
// (recursive) lock, so they never interleave; the reset takes it too. The
// unicode key map is made outside that lock. Make it with Create.
class Keyboard : public std::enable_shared_from_this<Keyboard>
{
public:
    static std::shared_ptr<Keyboard> Create(std::shared_ptr<KeySender> keySender,
                                            std::shared_ptr<klplatform::KeyEventPoster> poster,
                                            bool promptUserIfCombinationsShouldBeSent);
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    void ReceivedVirtualKeyCommand(const KeyboardVirtualKeyCommand& command);
    void ReceivedUnicode(std::uint16_t unicode);
    // Releases the modifiers the partner may still hold (left Shift, Option,
    // Control, Command).
    void ResetKeyboard();
    // Some unicode key map finished a build.
    void UnicodeKeyMapDidInitialize();

    // Sending side, on the main thread: local key events become key commands
    // through the key sender.
    bool ShouldContinueProcessing(const LocalKeyEvent& event);
    void ProcessKeyEvent(const LocalKeyEvent& event);
    bool ProcessKeyEquivalent(const LocalKeyEvent& event);
    void ProcessString(const std::u16string& text, const LocalKeyEvent& event);
    void ProcessDeadKeyEvent(const LocalKeyEvent& event);
    void InsertNewline(const LocalKeyEvent& event);
    void InsertTab(const LocalKeyEvent& event);
    void InsertBacktab(const LocalKeyEvent& event);
    void DeleteBackward(const LocalKeyEvent& event);
    void CancelOperation(const LocalKeyEvent& event);
    // Opening this computer's Force Quit window: a stand-in that logs here.
    void OpenForceQuit();

    // The user's choice whether Command combinations go to Windows and Linux
    // partners, and the question that asks the user and stores the answer
    // (called synchronously, at most once per keyboard).
    void SetSendKeyCombinationsSetting(std::function<bool()> setting);
    void SetAskSendKeyCombinations(std::function<void()> ask);

    // The map, made on first use (one per keyboard).
    UnicodeKeyMap& GetUnicodeKeyMap();
    const std::shared_ptr<KeySender>& GetKeySender() const { return m_keySender; }
    bool GetPromptUserIfCombinationsShouldBeSent() const;
    void SetPromptUserIfCombinationsShouldBeSent(bool prompt);

private:
    Keyboard(std::shared_ptr<KeySender> keySender,
             std::shared_ptr<klplatform::KeyEventPoster> poster, bool prompt);

    void ProcessModifierFlagsChanged(const LocalKeyEvent& event);
    void SendOptionReleasedThenTapped(const LocalKeyEvent& event);
    void SendKeyOfKeyCode(std::uint16_t keyCode, const LocalKeyEvent& event);
    bool PartnerIsWindowsOrLinux() const;

    std::function<bool()> m_sendKeyCombinations;
    std::function<void()> m_askSendKeyCombinations;

    using BufferedItem = std::variant<std::uint16_t, KeyboardVirtualKeyCommand>;

    mutable std::recursive_mutex m_mutex;
    std::mutex m_mapMutex;
    std::unique_ptr<UnicodeKeyMap> m_internalUnicodeKeyMap;
    std::shared_ptr<KeySender> m_keySender;
    KeyInjectorSession m_keyInjector;
    bool m_promptUserIfCombinationsShouldBeSent;
    bool m_unicodeKeyMapDidInitialize = false;
    std::vector<BufferedItem> m_bufferedUnicodes;
    std::uint64_t m_finishedObserver = 0;
};

}  // namespace klshared
