#include "platform/application/windows/input/InputIdleTime.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/application/windows/input/WindowInput.h"

namespace klplatform
{
namespace
{

constexpr std::size_t kKinds = 5;

// The process start: the time of every kind not seen yet. Taken when the
// library loads, and safe to ask before that.
InputClock::time_point ProcessStart()
{
    static const InputClock::time_point start = InputClock::now();
    return start;
}
const InputClock::time_point kProcessStartTaken = ProcessStart();

// Nanoseconds since the process start, per kind.
std::array<std::atomic<std::int64_t>, kKinds>& LastInputs()
{
    static std::array<std::atomic<std::int64_t>, kKinds> last{};
    return last;
}

// The Mac's virtual key numbers of the modifier keys.
bool IsModifierKey(std::uint16_t keyCode)
{
    switch (keyCode)
    {
        case 54:  // right command
        case 55:  // command
        case 56:  // shift
        case 57:  // caps lock
        case 58:  // option
        case 59:  // control
        case 60:  // right shift
        case 61:  // right option
        case 62:  // right control
        case 63:  // function
            return true;
        default:
            return false;
    }
}

}  // namespace

void NoteInput(InputKind kind, InputClock::time_point when)
{
    const std::int64_t since =
        std::chrono::duration_cast<std::chrono::nanoseconds>(when - ProcessStart()).count();
    auto& slot = LastInputs()[static_cast<std::size_t>(kind)];
    // The latest wins: inputs noted out of order never move a time back.
    std::int64_t before = slot.load();
    while (since > before && !slot.compare_exchange_weak(before, since))
    {
    }
}

void NoteInput(const PointerInput& input)
{
    switch (input.kind)
    {
        case PointerInput::Kind::Move:
        case PointerInput::Kind::Wheel:
            NoteInput(InputKind::MouseMoved);
            return;
        case PointerInput::Kind::Down:
            if (input.button == PointerInput::kRightButton)
            {
                NoteInput(InputKind::RightMouseDown);
            }
            else if (input.button == PointerInput::kLeftButton)
            {
                NoteInput(InputKind::LeftMouseDown);
            }
            return;
        case PointerInput::Kind::Up:
            return;
    }
}

void NoteInput(const KeyInput& input)
{
    // A modifier key changes the flags both ways; other keys count going
    // down.
    if (IsModifierKey(input.keyCode))
    {
        NoteInput(InputKind::ModifierFlagsChanged);
    }
    else if (input.down)
    {
        NoteInput(InputKind::KeyDown);
    }
}

double SecondsSinceLastInput(InputKind kind, InputClock::time_point now)
{
    const std::int64_t since = LastInputs()[static_cast<std::size_t>(kind)].load();
    const auto last = ProcessStart() + std::chrono::nanoseconds(since);
    return now <= last ? 0.0 : std::chrono::duration<double>(now - last).count();
}

}  // namespace klplatform
