#include "ipc/desktop/input/DisplayInput.h"

#include <stdexcept>

#include "core/errors/CException.h"
#include "platform/desktop/InputInjectorX11.h"
#include "platform/desktop/LocalInputKeeper.h"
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
constexpr ButtonRow kButtons[] = {{partnerinput::kLeft, 1},
                                  {partnerinput::kRight, 3},
                                  {partnerinput::kMiddle, 2},
                                  {partnerinput::kMiddleToo, 2}};
// X's wheel buttons: up, down, left, right.
constexpr unsigned kWheelUp = 4;
constexpr unsigned kWheelDown = 5;
constexpr unsigned kWheelLeft = 6;
constexpr unsigned kWheelRight = 7;

}  // namespace

DisplayInput::DisplayInput(const std::string& display)
{
    try
    {
        m_injector = std::make_unique<klplatform::InputInjectorX11>(
            display, klplatform::LocalInputKeeper::OfThisProcess());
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
    // A positive turn scrolls up (or left), as the sender's wheel reads.
    const unsigned button = input.horizontal ? (input.wheel > 0 ? kWheelLeft : kWheelRight)
                                             : (input.wheel > 0 ? kWheelUp : kWheelDown);
    m_injector->ClickButton(button, partnerinput::WheelNotches(input.wheel));
}

bool DisplayInput::PostUnicode(std::uint32_t unit)
{
    const std::optional<char32_t> character = m_characters.Take(unit);
    if (!character)
    {
        // A high half waits for its low half; a lone low half is no
        // character.
        return m_characters.IsWaiting();
    }
    return m_injector->TypeCharacter(*character);
}

bool DisplayInput::SetLocalInputBlocked(bool blocked)
{
    return m_injector->SetLocalInputBlocked(blocked);
}

void DisplayInput::TakeDesktopEvents()
{
    m_injector->TakeEvents();
}

bool DisplayInput::CanBlockLocalInput() const
{
    return m_injector->CanBlockLocalInput();
}

bool DisplayInput::IsLocalInputBlocked() const
{
    return m_injector->IsLocalInputBlocked();
}

}  // namespace klshared
