#include "gui/contacts/chat/ChatManagerTypes.h"

#include <tuple>
#include <utility>

namespace klguibackend
{
namespace ChatLogic
{
namespace ChatManagerTypes
{

ChatRecipient::ChatRecipient(std::uint32_t account, std::uint32_t machine, std::uint32_t extra,
                             std::wstring firstName, std::wstring otherName,
                             klhelper::SupportSessionIdentifier session)
    : accountId(account),
      quorlixId(machine),
      extraId(extra),
      name(std::move(firstName)),
      secondName(std::move(otherName)),
      sessionIdentifier(std::move(session)),
      optionalValue(1)
{
}

std::wstring ChatRecipient::GetDisplayName(bool appendMachineId) const
{
    const std::wstring& text = name.empty() ? secondName : name;
    if (!text.empty())
    {
        if (quorlixId != 0 && appendMachineId && sessionIdentifier.GetNumber() == 0)
        {
            return text + L" (" + std::to_wstring(quorlixId) + L")";
        }
        return text;
    }
    return quorlixId != 0 ? std::to_wstring(quorlixId) : std::wstring();
}

bool ChatRecipient::operator==(const ChatRecipient& other) const
{
    return accountId == other.accountId && quorlixId == other.quorlixId &&
           sessionIdentifier.GetNumber() == other.sessionIdentifier.GetNumber();
}

bool ChatRecipient::operator<(const ChatRecipient& other) const
{
    return std::make_tuple(accountId, sessionIdentifier.GetNumber(), quorlixId) <
           std::make_tuple(other.accountId, other.sessionIdentifier.GetNumber(), other.quorlixId);
}

bool LessByName(const ChatRecipient& first, const ChatRecipient& second)
{
    // std::wstring's comparison is by character code, a prefix first.
    return first.name < second.name;
}

}  // namespace ChatManagerTypes
}  // namespace ChatLogic
}  // namespace klguibackend
