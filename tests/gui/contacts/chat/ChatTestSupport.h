#pragma once

#include <cstdint>
#include <string>

#include "core/identity/ProductEdition.h"
#include "gui/contacts/chat/ChatManagerTypes.h"

namespace kltest
{

// Runs a test as one edition of the product and puts the earlier one back
// (the single-purpose support edition when none was set, since the number
// cannot be reset to 0).
class ChatEditionScope
{
public:
    explicit ChatEditionScope(std::uint32_t module) : m_saved(klhelper::GetEdition())
    {
        klhelper::SetEdition(module);
    }
    ~ChatEditionScope() { klhelper::SetEdition(m_saved != 0 ? m_saved : 2); }
    ChatEditionScope(const ChatEditionScope&) = delete;
    ChatEditionScope& operator=(const ChatEditionScope&) = delete;

private:
    std::uint32_t m_saved;
};

// Modules of the editions the chat logic tells apart.
constexpr std::uint32_t kFullClientEdition = 1;
constexpr std::uint32_t kSupportEdition = 2;
constexpr std::uint32_t kUnattendedEdition = 4;

inline klguibackend::ChatLogic::ChatManagerTypes::ChatRecipient Person(
    std::uint32_t accountId, std::uint32_t quorlixId, const std::wstring& name = L"",
    std::int32_t session = 0)
{
    return klguibackend::ChatLogic::ChatManagerTypes::ChatRecipient(
        accountId, quorlixId, 0, name, L"", klhelper::SupportSessionIdentifier(session));
}

}  // namespace kltest
