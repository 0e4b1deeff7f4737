#include "ipc/desktop/input/WaylandInput.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <stdexcept>

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "platform/desktop/VirtualKeySymbols.h"
#include "platform/desktop/wayland/RemoteDesktopSession.h"

namespace klshared
{
namespace
{

using klplatform::EvdevButton;

struct EvdevButtonRow
{
    std::uint32_t wireBit;
    EvdevButton button;
};
constexpr EvdevButtonRow kEvdevButtons[] = {{partnerinput::kLeft, EvdevButton::Left},
                                            {partnerinput::kRight, EvdevButton::Right},
                                            {partnerinput::kMiddle, EvdevButton::Middle},
                                            {partnerinput::kMiddleToo, EvdevButton::Middle}};

// The point's distance from an area (0 inside): the pointer goes to the
// nearest monitor when it is on none (in a gap between two, or beyond).
std::int64_t Distance(const klplatform::ScreenArea& area, std::int32_t x, std::int32_t y)
{
    const std::int64_t dx =
        x < area.left ? area.left - x : (x >= area.right ? x - area.right + 1 : 0);
    const std::int64_t dy =
        y < area.top ? area.top - y : (y >= area.bottom ? y - area.bottom + 1 : 0);
    return dx * dx + dy * dy;
}

}  // namespace

WaylandInput::WaylandInput(std::shared_ptr<klplatform::RemoteDesktopSession> session)
    : m_session(std::move(session))
{
    const klplatform::ScreenArea bounds = klplatform::DesktopBounds(m_session->GetStreams());
    m_left = bounds.left;
    m_top = bounds.top;
    try
    {
        m_session->SetKeyCode(KEY_LEFTSHIFT, true);
        m_session->SetKeyCode(KEY_LEFTSHIFT, false);
    }
    catch (const std::runtime_error& error)
    {
        throw klhelper::CException(std::string(error.what()));
    }
}

WaylandInput::~WaylandInput()
{
    try
    {
        ReleaseAll();
    }
    catch (...)
    {
        // The session is gone already; nothing is held there any more.
    }
}

bool WaylandInput::Post(const PartnerInputCommand& input)
{
    try
    {
        switch (input.kind)
        {
            case PartnerInputCommand::Kind::KeyReset:
                ReleaseAll();
                return true;
            case PartnerInputCommand::Kind::KeyUnicode:
            {
                const std::optional<char32_t> character = m_characters.Take(input.code);
                return character ? PostCharacter(*character) : m_characters.IsWaiting();
            }
            case PartnerInputCommand::Kind::Key:
                return PostKey(input);
            case PartnerInputCommand::Kind::Mouse:
                PostMouse(input);
                return true;
        }
    }
    catch (const std::runtime_error& error)
    {
        klhelper::Log(klhelper::LogFormat(L"Desktop process: the compositor refused input: %1%") %
                          klhelper::Utf8ToWString(error.what()),
                      klhelper::LogLevelWarning);
    }
    return false;
}

void WaylandInput::ReleaseAll()
{
    const auto held = std::move(m_held);
    m_held.clear();
    for (const auto& [isCode, value] : held)
    {
        if (isCode)
        {
            m_session->SetKeyCode(value, false);
        }
        else
        {
            m_session->SetKeySym(value, false);
        }
    }
    for (const EvdevButtonRow& row : kEvdevButtons)
    {
        if ((m_buttons & row.wireBit) != 0)
        {
            m_session->SetButton(row.button, false);
        }
    }
    m_buttons = 0;
}

void WaylandInput::PostMouse(const PartnerInputCommand& input)
{
    const std::vector<klplatform::CastStream>& streams = m_session->GetStreams();
    const std::int32_t x = input.x + m_left;
    const std::int32_t y = input.y + m_top;
    std::size_t nearest = 0;
    for (std::size_t index = 1; index < streams.size(); ++index)
    {
        if (Distance(streams[index].area, x, y) < Distance(streams[nearest].area, x, y))
        {
            nearest = index;
        }
    }
    if (!streams.empty())
    {
        const klplatform::ScreenArea& area = streams[nearest].area;
        m_session->MovePointer(nearest, std::clamp(x, area.left, area.right - 1) - area.left,
                               std::clamp(y, area.top, area.bottom - 1) - area.top);
    }
    for (const EvdevButtonRow& row : kEvdevButtons)
    {
        const bool now = (input.buttons & row.wireBit) != 0;
        if (now != ((m_buttons & row.wireBit) != 0))
        {
            m_session->SetButton(row.button, now);
        }
    }
    m_buttons = input.buttons;
    const std::uint32_t notches = partnerinput::WheelNotches(input.wheel);
    if (notches > 0)
    {
        // A positive turn scrolls up (or left), as the sender's wheel reads;
        // evdev counts down (or right).
        const auto steps = static_cast<std::int32_t>(notches);
        m_session->Scroll(input.horizontal, input.wheel > 0 ? -steps : steps);
    }
}

bool WaylandInput::PostKey(const PartnerInputCommand& input)
{
    const std::vector<std::uint32_t> keysyms =
        klplatform::KeySymsForVirtualKey(input.code, input.extended);
    if (keysyms.empty())
    {
        return false;
    }
    SetKey(keysyms.front(), !input.keyUp);
    return true;
}

bool WaylandInput::PostCharacter(char32_t character)
{
    const std::uint32_t keysym = klplatform::KeySymForCharacter(character);
    if (keysym == 0)
    {
        return false;
    }
    SetKey(keysym, true);
    SetKey(keysym, false);
    return true;
}

void WaylandInput::SetKey(std::uint32_t keysym, bool down)
{
    const std::optional<std::uint32_t> code = klplatform::EvdevKeyForKeySym(keysym);
    const std::pair<bool, std::uint32_t> key{code.has_value(), code.value_or(keysym)};
    if (!down && m_held.erase(key) == 0)
    {
        // Not held: a release of a key pressed before the session (or
        // twice) is not posted.
        return;
    }
    if (code)
    {
        m_session->SetKeyCode(*code, down);
    }
    else
    {
        m_session->SetKeySym(keysym, down);
    }
    if (down)
    {
        m_held.insert(key);
    }
}

}  // namespace klshared
