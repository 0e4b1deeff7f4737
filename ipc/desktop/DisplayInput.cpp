#include "ipc/desktop/DisplayInput.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "core/errors/CException.h"
#include "platform/desktop/InputInjectorX11.h"
#include "platform/desktop/VirtualKeySymbols.h"

namespace klshared
{
namespace
{

// The wire's buttons and the X buttons they are.
struct ButtonRow
{
    std::uint32_t wireBit;
    unsigned xButton;
};
constexpr ButtonRow kButtons[] = {{1, 1}, {2, 3}, {4, 2}, {16, 2}};
// X's wheel buttons: up, down, left, right.
constexpr unsigned kWheelUp = 4;
constexpr unsigned kWheelDown = 5;
constexpr unsigned kWheelLeft = 6;
constexpr unsigned kWheelRight = 7;
// A wheel's notch as Windows senders count it.
constexpr std::int32_t kNotch = 120;
// A turn never clicks more often than this: a malformed delta must not
// post thousands of clicks.
constexpr std::int32_t kMostClicks = 20;

}  // namespace

DisplayInput::DisplayInput(const std::string& display)
{
    try
    {
        m_injector = std::make_unique<klplatform::InputInjectorX11>(display);
    }
    catch (const std::runtime_error& error)
    {
        throw klhelper::CException(std::string(error.what()));
    }
}

DisplayInput::~DisplayInput() = default;

bool DisplayInput::Post(const PartnerInputCommand& input)
{
    switch (input.kind)
    {
        case PartnerInputCommand::Kind::KeyReset:
            ReleaseAll();
            return true;
        case PartnerInputCommand::Kind::KeyUnicode:
            return PostUnicode(input.code);
        case PartnerInputCommand::Kind::Key:
            return m_injector->SetKey(klplatform::KeySymsForVirtualKey(input.code, input.extended),
                                      !input.keyUp);
        case PartnerInputCommand::Kind::Mouse:
            PostMouse(input);
            return true;
    }
    return false;
}

void DisplayInput::ReleaseAll()
{
    m_injector->ReleaseAll();
    m_buttons = 0;
}

void DisplayInput::PostMouse(const PartnerInputCommand& input)
{
    m_injector->MovePointer(input.x, input.y);
    for (const ButtonRow& row : kButtons)
    {
        const bool now = (input.buttons & row.wireBit) != 0;
        if (now != ((m_buttons & row.wireBit) != 0))
        {
            m_injector->SetButton(row.xButton, now);
        }
    }
    m_buttons = input.buttons;
    if (input.wheel == 0)
    {
        return;
    }
    const std::int32_t size = std::abs(input.wheel);
    const std::int32_t clicks = std::min(size >= kNotch ? size / kNotch : size, kMostClicks);
    // A positive turn scrolls up (or left), as the sender's wheel reads.
    const unsigned button = input.horizontal ? (input.wheel > 0 ? kWheelLeft : kWheelRight)
                                             : (input.wheel > 0 ? kWheelUp : kWheelDown);
    m_injector->ClickButton(button, static_cast<unsigned>(clicks));
}

bool DisplayInput::PostUnicode(std::uint32_t unit)
{
    if (unit >= 0xD800 && unit < 0xDC00)
    {
        m_highSurrogate = unit;
        return true;
    }
    char32_t character = unit;
    if (unit >= 0xDC00 && unit < 0xE000)
    {
        if (m_highSurrogate == 0)
        {
            return false;
        }
        character = 0x10000 + ((m_highSurrogate - 0xD800) << 10) + (unit - 0xDC00);
    }
    m_highSurrogate = 0;
    return m_injector->TypeCharacter(character);
}

bool DisplayInput::SetLocalInputBlocked(bool blocked)
{
    return m_injector->SetLocalInputBlocked(blocked);
}

bool DisplayInput::IsLocalInputBlocked() const
{
    return m_injector->IsLocalInputBlocked();
}

}  // namespace klshared
