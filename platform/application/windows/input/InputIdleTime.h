#pragma once

#include <chrono>
#include <optional>

namespace klplatform
{

struct KeyInput;
struct PointerInput;

// How long the person has left this computer alone: the time of the last
// input of each kind that reached the window model (raw mouse and keys,
// clicks, typed text, actions on views, from the desktop view or from the
// command lines), and the display's own idle time where an X server can be
// reached. Before any input of a kind, its time is the start of the
// process.
//
// Threads: any; the times are atomics.
enum class InputKind
{
    KeyDown,
    ModifierFlagsChanged,
    MouseMoved,
    LeftMouseDown,
    RightMouseDown,
};

using InputClock = std::chrono::steady_clock;

void NoteInput(InputKind kind, InputClock::time_point when = InputClock::now());
// The kind of a raw input, noted; a key or button going up counts as none.
void NoteInput(const PointerInput& input);
void NoteInput(const KeyInput& input);
double SecondsSinceLastInput(InputKind kind, InputClock::time_point now = InputClock::now());

// The X server's idle time (its screen-saver extension) of the display that
// DISPLAY names; none without DISPLAY, without the server or its extension,
// or where the libraries are missing (they are loaded when first asked, so
// that a run on the terminal loads none of them).
std::optional<double> DisplayIdleSeconds();

}  // namespace klplatform
