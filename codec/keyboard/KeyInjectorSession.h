#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace klplatform
{
class KeyEventPoster;
class KeyEventSource;
}  // namespace klplatform

namespace klshared
{

struct KeyCombination;

// Flags of posted key events.
constexpr std::uint32_t kEventFlagAlphaShift = 0x10000;
constexpr std::uint32_t kEventFlagShift = 0x20000;
constexpr std::uint32_t kEventFlagControl = 0x40000;
constexpr std::uint32_t kEventFlagOption = 0x80000;
constexpr std::uint32_t kEventFlagCommand = 0x100000;

// The flag a modifier key's own press sets (both sides of Command, Shift,
// Option and Control); 0 for every other key code, caps lock included. The
// flags of local key events have the same values.
std::uint32_t ModifierFlagOfKeyCode(std::uint16_t keyCode);

// Posts the partner's key events into this computer's session. Holds an
// event source only while at least one transaction is open, keeps the
// modifier keys the partner holds and merges them into posted keys where
// they form a shortcut. No lock of its own: one thread at a time (its
// keyboard serialises the callers). Failures are logged, never thrown.
class KeyInjectorSession
{
public:
    explicit KeyInjectorSession(std::shared_ptr<klplatform::KeyEventPoster> poster);
    ~KeyInjectorSession();
    KeyInjectorSession(const KeyInjectorSession&) = delete;
    KeyInjectorSession& operator=(const KeyInjectorSession&) = delete;

    void BeginTransaction();
    void EndTransaction();

    // Updates the held modifiers and posts the key with them.
    void PostKeyCode(std::uint16_t keyCode, bool isKeyDown);
    // Posts one key event with the given flags.
    void PostKeyCode(std::uint16_t keyCode, std::uint32_t modifierFlags, bool isKeyDown,
                     bool isDeadKey);
    // Whether the held modifiers make a shortcut of the key.
    bool TreatAsKeyCombination(std::uint16_t keyCode) const;
    // Types one character that has no key combination.
    void PostUnicode(std::uint16_t unicode);

    // Presses and releases the dead key (if any) and then the key of a
    // combination of the unicode key map.
    void PerformKeyCombination(const KeyCombination& combination);
    void PerformKeyCode(std::uint16_t keyCode, std::uint32_t modifierFlags, bool isDeadKey);

    std::uint32_t ReceivedModifiers() const { return m_receivedModifiers; }
    std::uint32_t EventSourceUseCount() const { return m_eventSourceUseCount; }

    // "S|C|O|C" with "-" for each modifier not in the flags, for logs.
    static std::string StringForModifiers2(std::uint32_t flags);

private:
    void SetEventSourceUseCount(std::uint32_t count);
    void EventSourceUseCountChanged();
    std::shared_ptr<klplatform::KeyEventSource> Source() const;

    std::shared_ptr<klplatform::KeyEventPoster> m_poster;
    // Unsigned on purpose: an end without a begin wraps and counts as open.
    std::uint32_t m_eventSourceUseCount = 0;
    std::uint32_t m_receivedModifiers = 0;
    std::shared_ptr<klplatform::KeyEventSource> m_eventSource;
};

}  // namespace klshared
