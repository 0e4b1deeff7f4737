#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/desktop/SharedDisplay.h"

namespace klhelper
{
class ISettings;
}

namespace klshared
{

class DesktopInput;
class HiddenWindows;
class ScreenSource;

// What the desktop process shares: the X display or the Wayland desktop of
// the session at the console (klplatform::FindSharedDisplay), or the
// pattern screen where the setting asks for it or there is no display to
// share. Chosen once, when the process starts; each session opens its own
// connections (on Wayland its own remote-desktop session, which the
// portal's dialog may ask the person at the desktop about).
class SharedDesktop
{
public:
    enum class Kind
    {
        Display,
        // Asked for by the setting.
        Pattern,
        // A Wayland session, shared through its remote-desktop session.
        Wayland,
        // No display on this machine.
        NoDisplay,
    };

    // With `standIn` (the setting) the pattern screen; else the display
    // found. Sets XAUTHORITY to the display's authority file when that is
    // not the process's own.
    static SharedDesktop Choose(bool standIn);
    // The same from what the finding looks at (tests give their own).
    static SharedDesktop Choose(bool standIn, const klplatform::DisplayFindingInputs& inputs);

    Kind GetKind() const { return m_kind; }
    const std::string& GetDisplay() const { return m_display; }
    // In words, for the log.
    std::wstring Describe() const;
    // Why an incoming session is refused, in words for this machine's user
    // and the partner: a Wayland desktop that offers no remote desktop (no
    // session bus, or none of the interfaces it is shared through). Empty
    // when the session can run (the display, a Wayland desktop that offers
    // its remote desktop, or the pattern screen asked for or for lack of
    // one).
    std::wstring RefusalText() const;
    // What a session that shows the pattern screen tells its partner and
    // this machine's user, in words: why the partner sees a test pattern and
    // not this desktop (the setting, no display, or the display found that
    // could not be opened); Open's own text where it gives one.
    std::wstring PatternScreenText() const;

    // A session's screen and input on the display; none (nullptr both) for
    // the pattern screen, or when the display cannot be opened now (logged),
    // and then why the partner sees the pattern, in words for both sides.
    // A Wayland desktop's portal asks the person at the desktop; `settings`
    // (where given) keep the person's choice to be remembered, and
    // `abandoned` (where given) answers true once the answer is no longer
    // waited for (the process is ending).
    struct Devices
    {
        std::shared_ptr<ScreenSource> screen;
        std::shared_ptr<DesktopInput> input;
        std::wstring patternScreen;
    };
    Devices Open(klhelper::ISettings* settings = nullptr,
                 const std::function<bool()>& abandoned = nullptr) const;

    // The windows every session's picture leaves out.
    HiddenWindows& GetHiddenWindows() const { return *m_hidden; }

private:
    Devices OpenDisplay() const;
    Devices OpenWayland(klhelper::ISettings* settings,
                        const std::function<bool()>& abandoned) const;

    Kind m_kind = Kind::NoDisplay;
    // Why the Wayland desktop offers no remote desktop; empty when it does.
    std::string m_unshareable;
    std::string m_display;
    std::shared_ptr<HiddenWindows> m_hidden;
};

}  // namespace klshared
