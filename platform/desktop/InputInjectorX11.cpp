#include "platform/desktop/InputInjectorX11.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/desktop/InputDevicesX11.h"
#include "platform/desktop/LocalInputKeeper.h"
#include "platform/desktop/VirtualKeySymbols.h"
#include "platform/desktop/XErrors.h"

namespace klplatform
{
namespace
{

// Spare keycodes bound at one time: a character typed on one stays bound
// until its key is long released, so a client that reads the event late
// still finds the character on it.
constexpr std::size_t kSpareKeys = 4;

// The level a key of this type shows with these modifiers in effect, as
// the server looks it up in the type's map (level 0 where no entry fits).
int LevelOf(const XkbKeyTypeRec& type, std::uint32_t modifiers)
{
    const std::uint32_t relevant = modifiers & type.mods.mask;
    for (int entry = 0; entry < type.map_count; ++entry)
    {
        if (type.map[entry].active && type.map[entry].mods.mask == relevant)
        {
            return type.map[entry].level;
        }
    }
    return 0;
}

int Bits(std::uint32_t mask)
{
    return __builtin_popcount(mask);
}

bool IsLockKeySym(KeySym symbol)
{
    return symbol == XK_Caps_Lock || symbol == XK_Shift_Lock || symbol == XK_Num_Lock;
}

}  // namespace

struct InputInjectorX11::Connection
{
    Display* display = nullptr;
    XkbDescPtr keyboard = nullptr;
    bool stale = true;
    int xkbEventBase = 0;
    // One key for each modifier bit that a level needs (none for the lock
    // bits: pressing them would toggle a lock).
    std::map<std::uint32_t, std::uint8_t> modifierKeys;
    // The modifier bits each modifier key sets.
    std::map<std::uint8_t, std::uint32_t> modifierBits;
    // The bits that choose a level: Shift and the third and fifth levels'
    // shifts, wherever the layout put them.
    std::uint32_t levelModifiers = ShiftMask;
    // Keys held down: by the first keysym a press named (its release names
    // the same) and the buttons.
    std::map<std::uint32_t, std::uint8_t> heldKeys;
    std::vector<unsigned> heldButtons;
    std::vector<std::uint8_t> spareKeys;
    std::map<std::uint8_t, std::uint32_t> boundSpares;
    std::size_t nextSpare = 0;
    // The display's own keyboards and pointers switched off, by their
    // XInput ids, and the keeper that switches them on should this process
    // end first.
    std::string name;
    LocalInputKeeper* keeper = nullptr;
    std::uint32_t holder = 0;
    bool deviceControl = false;
    int inputOpcode = -1;
    bool blocked = false;
    // A note the keeper did not take: it is gone, and nothing would switch
    // the devices on again should this process end.
    bool keeperLost = false;
    std::vector<int> offDevices;

    ~Connection()
    {
        if (keyboard != nullptr)
        {
            XkbFreeKeyboard(keyboard, XkbAllComponentsMask, True);
        }
        if (display != nullptr)
        {
            XCloseDisplay(display);
        }
    }
};

InputInjectorX11::InputInjectorX11(const std::string& display, LocalInputKeeper* keeper)
    : m_x(std::make_unique<Connection>())
{
    m_x->name = display;
    m_x->keeper = keeper;
    m_x->holder = keeper != nullptr ? keeper->NewHolder() : 0;
    KeepXErrorsNonFatal();
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    int error = 0;
    m_x->display =
        XkbOpenDisplay(display.c_str(), &m_x->xkbEventBase, &error, &major, &minor, &error);
    if (m_x->display == nullptr)
    {
        throw std::runtime_error("the X display " + display + " cannot be opened with XKB");
    }
    int eventBase = 0;
    int errorBase = 0;
    if (!XTestQueryExtension(m_x->display, &eventBase, &errorBase, &major, &minor))
    {
        throw std::runtime_error("the X display " + display + " offers no XTEST");
    }
    const std::optional<int> inputOpcode = InputDeviceControlOpcode(m_x->display);
    m_x->deviceControl = inputOpcode.has_value();
    m_x->inputOpcode = inputOpcode.value_or(-1);
    // A new layout or a changed keymap makes the next key look again.
    XkbSelectEvents(m_x->display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
    Refresh();
    // Keycodes without any symbol are free to bind; the highest are the
    // least likely to be a key of some keyboard.
    for (int code = m_x->keyboard->max_key_code;
         code >= m_x->keyboard->min_key_code && m_x->spareKeys.size() < kSpareKeys; --code)
    {
        if (XkbKeyNumGroups(m_x->keyboard, code) == 0)
        {
            m_x->spareKeys.push_back(static_cast<std::uint8_t>(code));
        }
    }
}

InputInjectorX11::~InputInjectorX11()
{
    SetLocalInputBlocked(false);
    ReleaseAll();
    for (const auto& bound : m_x->boundSpares)
    {
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(m_x->display, bound.first, 1, &none, 1);
    }
    XSync(m_x->display, False);
}

void InputInjectorX11::TakeEvents()
{
    bool devicesChanged = false;
    while (XPending(m_x->display) > 0)
    {
        XEvent event;
        XNextEvent(m_x->display, &event);
        if (event.type == m_x->xkbEventBase || event.type == MappingNotify)
        {
            m_x->stale = true;
        }
        else if (event.type == GenericEvent && event.xcookie.extension == m_x->inputOpcode)
        {
            devicesChanged = true;
        }
    }
    if (devicesChanged && m_x->blocked)
    {
        SwitchOffWhatCameOn();
    }
}

void InputInjectorX11::SwitchOffWhatCameOn()
{
    const std::vector<int> on = PhysicalInputDevicesOn(m_x->display);
    if (on.empty())
    {
        return;
    }
    // One switched on again at the display is off already in the note.
    std::vector<int> off = m_x->offDevices;
    for (const int device : on)
    {
        if (std::find(off.begin(), off.end(), device) == off.end())
        {
            off.push_back(device);
        }
    }
    // Noted first, as when the input was switched off.
    if (!Keep(off))
    {
        // Without the keeper the block is given up: the person at the display
        // gets the devices back, and the caller, seeing IsLocalInputBlocked
        // false, logs it and tells the partner.
        WatchInputDevices(m_x->display, false);
        SwitchInputDevices(m_x->display, m_x->offDevices, true);
        m_x->offDevices.clear();
        m_x->blocked = false;
        return;
    }
    SwitchInputDevices(m_x->display, on, false);
    m_x->offDevices = off;
}

bool InputInjectorX11::Keep(const std::vector<int>& devices)
{
    if (!m_x->keeper->Keep(m_x->holder, m_x->name, devices))
    {
        m_x->keeperLost = true;
    }
    return !m_x->keeperLost;
}

void InputInjectorX11::Refresh()
{
    TakeEvents();
    if (!m_x->stale)
    {
        return;
    }
    if (m_x->keyboard != nullptr)
    {
        XkbFreeKeyboard(m_x->keyboard, XkbAllComponentsMask, True);
    }
    m_x->keyboard = XkbGetMap(m_x->display, XkbAllClientInfoMask, XkbUseCoreKbd);
    if (m_x->keyboard == nullptr)
    {
        throw std::runtime_error("the X display's keyboard map cannot be read");
    }
    m_x->stale = false;
    m_x->modifierKeys.clear();
    m_x->modifierBits.clear();
    m_x->levelModifiers = ShiftMask;
    XModifierKeymap* modifiers = XGetModifierMapping(m_x->display);
    for (int bit = 0; modifiers != nullptr && bit < 8; ++bit)
    {
        for (int i = 0; i < modifiers->max_keypermod; ++i)
        {
            const KeyCode code = modifiers->modifiermap[bit * modifiers->max_keypermod + i];
            if (code == 0)
            {
                continue;
            }
            const KeySym symbol = XkbKeycodeToKeysym(m_x->display, code, 0, 0);
            m_x->modifierBits[code] |= 1u << bit;
            if (symbol == XK_ISO_Level3_Shift || symbol == XK_Mode_switch ||
                symbol == XK_ISO_Level5_Shift)
            {
                m_x->levelModifiers |= 1u << bit;
            }
            if (!IsLockKeySym(symbol) && m_x->modifierKeys.count(1u << bit) == 0)
            {
                m_x->modifierKeys[1u << bit] = code;
            }
        }
    }
    if (modifiers != nullptr)
    {
        XFreeModifiermap(modifiers);
    }
}

std::optional<KeyStroke> InputInjectorX11::FindKeySym(std::uint32_t keysym)
{
    Refresh();
    XkbStateRec state{};
    XkbGetState(m_x->display, XkbUseCoreKbd, &state);
    XkbDescPtr keyboard = m_x->keyboard;
    std::optional<KeyStroke> best;
    int bestLevel = 0;
    for (int code = keyboard->min_key_code; code <= keyboard->max_key_code; ++code)
    {
        const int groups = XkbKeyNumGroups(keyboard, code);
        if (groups == 0)
        {
            continue;
        }
        // A key with fewer groups than the layout's current one wraps, as
        // the server does by default.
        const int group = state.group % groups;
        XkbKeyTypePtr type = XkbKeyKeyType(keyboard, code, group);
        // The modifiers a stroke may press for a level: the level modifiers
        // of the key's type that a key of the keyboard sets. The others in
        // effect (a
        // locked Caps Lock or Num Lock, a held Control) stay as they are and
        // choose the level with them: with Caps Lock locked, "a" takes Shift.
        std::uint32_t pressable = 0;
        for (const auto& bitAndKey : m_x->modifierKeys)
        {
            pressable |= bitAndKey.first & type->mods.mask & m_x->levelModifiers;
        }
        const std::uint32_t kept = state.mods & ~m_x->levelModifiers;
        for (int level = 0; level < type->num_levels; ++level)
        {
            if (XkbKeySymEntry(keyboard, code, level, group) != keysym)
            {
                continue;
            }
            // The fewest modifiers to press that give this level.
            std::optional<std::uint32_t> mask;
            for (std::uint32_t pressed = pressable;; pressed = (pressed - 1) & pressable)
            {
                if (LevelOf(*type, pressed | kept) == level &&
                    (!mask || Bits(pressed) < Bits(*mask)))
                {
                    mask = pressed;
                }
                if (pressed == 0)
                {
                    break;
                }
            }
            if (mask && (!best || level < bestLevel))
            {
                best = KeyStroke{static_cast<std::uint8_t>(code), *mask};
                bestLevel = level;
            }
        }
    }
    return best;
}

void InputInjectorX11::PostKey(std::uint8_t keycode, bool down)
{
    XTestFakeKeyEvent(m_x->display, keycode, down ? True : False, CurrentTime);
}

std::optional<std::uint8_t> InputInjectorX11::BindSpare(std::uint32_t keysym)
{
    for (std::size_t tried = 0; tried < m_x->spareKeys.size(); ++tried)
    {
        const std::uint8_t code = m_x->spareKeys[m_x->nextSpare];
        m_x->nextSpare = (m_x->nextSpare + 1) % m_x->spareKeys.size();
        const bool held = std::any_of(m_x->heldKeys.begin(), m_x->heldKeys.end(),
                                      [code](const auto& key) { return key.second == code; });
        if (held)
        {
            continue;
        }
        // The same symbol on both levels: Shift held does not change it.
        KeySym symbols[2] = {keysym, keysym};
        XChangeKeyboardMapping(m_x->display, code, 2, symbols, 1);
        XSync(m_x->display, False);
        if (TakeXError())
        {
            return std::nullopt;
        }
        m_x->boundSpares[code] = keysym;
        m_x->stale = true;
        return code;
    }
    return std::nullopt;
}

bool InputInjectorX11::SetKey(const std::vector<std::uint32_t>& keysyms, bool down)
{
    if (keysyms.empty())
    {
        return false;
    }
    const std::uint32_t name = keysyms.front();
    if (!down)
    {
        const auto held = m_x->heldKeys.find(name);
        if (held == m_x->heldKeys.end())
        {
            return false;
        }
        PostKey(held->second, false);
        m_x->heldKeys.erase(held);
        XFlush(m_x->display);
        return true;
    }
    std::optional<std::uint8_t> code;
    for (const std::uint32_t keysym : keysyms)
    {
        if (const auto stroke = FindKeySym(keysym))
        {
            code = stroke->keycode;
            break;
        }
    }
    if (!code)
    {
        code = BindSpare(name);
    }
    if (!code)
    {
        return false;
    }
    // A key pressed again while held repeats, as a held key does.
    m_x->heldKeys[name] = *code;
    PostKey(*code, true);
    XFlush(m_x->display);
    return true;
}

bool InputInjectorX11::TypeCharacter(char32_t character)
{
    const std::uint32_t keysym = KeySymForCharacter(character);
    if (keysym == XKB_KEY_NoSymbol)
    {
        return false;
    }
    std::optional<KeyStroke> stroke = FindKeySym(keysym);
    if (!stroke)
    {
        const auto spare = BindSpare(keysym);
        if (!spare)
        {
            return false;
        }
        stroke = KeyStroke{*spare, 0};
    }
    XkbStateRec state{};
    XkbGetState(m_x->display, XkbUseCoreKbd, &state);
    const std::uint32_t active = state.mods & m_x->levelModifiers;
    const std::uint32_t wanted = stroke->modifiers & m_x->levelModifiers;
    // Held level modifiers that would change the level are lifted for the
    // character and put back after it; the wanted ones that are not held are
    // pressed for it.
    std::vector<std::uint8_t> lifted;
    std::vector<std::uint8_t> pressed;
    for (const auto& held : m_x->heldKeys)
    {
        const auto bits = m_x->modifierBits.find(held.second);
        if (bits != m_x->modifierBits.end() && (bits->second & active & ~wanted) != 0 &&
            std::find(lifted.begin(), lifted.end(), held.second) == lifted.end())
        {
            lifted.push_back(held.second);
        }
    }
    for (const auto& [bit, code] : m_x->modifierKeys)
    {
        if ((wanted & bit) != 0 && (active & bit) == 0)
        {
            pressed.push_back(code);
        }
    }
    for (const std::uint8_t code : lifted)
    {
        PostKey(code, false);
    }
    for (const std::uint8_t code : pressed)
    {
        PostKey(code, true);
    }
    PostKey(stroke->keycode, true);
    PostKey(stroke->keycode, false);
    for (auto code = pressed.rbegin(); code != pressed.rend(); ++code)
    {
        PostKey(*code, false);
    }
    for (const std::uint8_t code : lifted)
    {
        PostKey(code, true);
    }
    XFlush(m_x->display);
    return true;
}

void InputInjectorX11::MovePointer(std::int32_t x, std::int32_t y)
{
    XTestFakeMotionEvent(m_x->display, -1, x, y, CurrentTime);
    XFlush(m_x->display);
}

void InputInjectorX11::SetButton(unsigned button, bool down)
{
    const auto held = std::find(m_x->heldButtons.begin(), m_x->heldButtons.end(), button);
    if (down == (held != m_x->heldButtons.end()))
    {
        return;
    }
    if (down)
    {
        m_x->heldButtons.push_back(button);
    }
    else
    {
        m_x->heldButtons.erase(held);
    }
    XTestFakeButtonEvent(m_x->display, button, down ? True : False, CurrentTime);
    XFlush(m_x->display);
}

void InputInjectorX11::ClickButton(unsigned button, unsigned clicks)
{
    for (unsigned i = 0; i < clicks; ++i)
    {
        XTestFakeButtonEvent(m_x->display, button, True, CurrentTime);
        XTestFakeButtonEvent(m_x->display, button, False, CurrentTime);
    }
    XFlush(m_x->display);
}

void InputInjectorX11::ReleaseAll()
{
    for (const auto& held : m_x->heldKeys)
    {
        PostKey(held.second, false);
    }
    m_x->heldKeys.clear();
    for (const unsigned button : m_x->heldButtons)
    {
        XTestFakeButtonEvent(m_x->display, button, False, CurrentTime);
    }
    m_x->heldButtons.clear();
    XFlush(m_x->display);
}

bool InputInjectorX11::SetLocalInputBlocked(bool blocked)
{
    if (blocked == m_x->blocked)
    {
        return true;
    }
    if (!blocked)
    {
        WatchInputDevices(m_x->display, false);
        SwitchInputDevices(m_x->display, m_x->offDevices, true);
        Keep({});
        m_x->offDevices.clear();
        m_x->blocked = false;
        return true;
    }
    // Never off without a keeper: the person at the display would be left
    // without a keyboard should this process end.
    if (!CanBlockLocalInput())
    {
        return false;
    }
    // A device plugged in (or switched on) meanwhile is told of, and
    // switched off too.
    WatchInputDevices(m_x->display, true);
    const std::vector<int> devices = PhysicalInputDevicesOn(m_x->display);
    // The note comes first, so that an end right after the switch finds it.
    if (!Keep(devices))
    {
        WatchInputDevices(m_x->display, false);
        return false;
    }
    if (!SwitchInputDevices(m_x->display, devices, false))
    {
        WatchInputDevices(m_x->display, false);
        SwitchInputDevices(m_x->display, devices, true);
        Keep({});
        return false;
    }
    m_x->offDevices = devices;
    m_x->blocked = true;
    return true;
}

bool InputInjectorX11::CanBlockLocalInput() const
{
    return m_x->keeper != nullptr && m_x->deviceControl && !m_x->keeperLost;
}

bool InputInjectorX11::IsLocalInputBlocked() const
{
    return m_x->blocked;
}

}  // namespace klplatform
