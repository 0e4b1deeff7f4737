#pragma once

#include <cstdint>
#include <functional>

#include "platform/application/windows/HeadlessWindow.h"

namespace klplatform
{

// How the headless windows stand to each other: which one is the key window
// (the one that takes the keyboard), which is in front, and which are
// miniaturised into the Dock; by window number. Any thread.

// The screen without what the system keeps of it (MainScreenReservedEdges:
// the menu bar, 22 points at the top, by default); windows are kept inside
// it.
WindowFrame MainScreenVisibleFrame();

// The window of that number becomes the key window and the front one
// (0: none is key).
void MakeKeyAndOrderFront(std::int64_t windowNumber);
std::int64_t KeyWindowNumber();
// Told (outside the stack's lock, on the thread that changed it) of the
// window that stopped being the key window whenever another one becomes
// it. The token removes the observer.
using KeyWindowResignedObserver = std::function<void(std::int64_t resigned)>;
int AddKeyWindowResignedObserver(KeyWindowResignedObserver observer);
void RemoveKeyWindowResignedObserver(int token);
// Told (outside the stack's lock, on the thread that changed it) of the
// window that MakeKeyAndOrderFront made the key window, also when it was the
// key window before (it is brought to the front again), so that a desktop
// view raises it. The token removes the observer.
using KeyWindowObserver = std::function<void(std::int64_t key)>;
int AddKeyWindowObserver(KeyWindowObserver observer);
void RemoveKeyWindowObserver(int token);
std::int64_t FrontWindowNumber();

void SetMiniaturized(std::int64_t windowNumber, bool miniaturized);
bool IsMiniaturized(std::int64_t windowNumber);

}  // namespace klplatform
