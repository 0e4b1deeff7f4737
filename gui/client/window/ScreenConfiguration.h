#pragma once

#include <memory>
#include <mutex>

#include "platform/application/desktop/Displays.h"

namespace klgui
{

// The screen on which the account pictures are shown, one for the process:
// the account-picture code stores it and reads its backing scale factor.
//
// Threads: any thread. The instance is made once under a process-wide
// mutex; the held screen sits under a mutex of its own, so that a reader on
// one thread never sees a screen that another is replacing. Screens are
// shared: one read stays valid after it was replaced.
class ScreenConfiguration
{
public:
    using Screen = std::shared_ptr<const klplatform::DisplayDescription>;

    // The holder, made (with no screen) on first use.
    static std::shared_ptr<ScreenConfiguration> GetInstance();

    // None until one was stored.
    Screen GetActiveScreen() const;
    void SetActiveScreen(Screen screen);

    // Points to pixels of `screen`: its mode's scale, 1.0 without a screen
    // or a scale.
    static double BackingScaleFactor(const Screen& screen);

private:
    mutable std::mutex m_mutex;
    Screen m_activeScreen;
};

}  // namespace klgui
