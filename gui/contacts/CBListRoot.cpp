#include "gui/contacts/CBListRoot.h"

#include "gui/contacts/ipc/IpcBuddyCommandHandler.h"
#include "ipc/InterProcessBase.h"

namespace klgui
{

std::shared_ptr<CBListRoot> CBListRoot::Create(
    std::shared_ptr<klinterprocessbase::InterProcessBase> endpoint)
{
    auto root = std::make_shared<CBListRoot>();
    if (!endpoint)
    {
        endpoint = klinterprocessbase::InterProcessBase::GetEndpoint();
    }
    if (endpoint)
    {
        root->m_commandHandler = IpcBuddyCommandHandler::Create(root, endpoint);
    }
    return root;
}

std::uint32_t CBListRoot::GetAccountID() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_account.accountID;
}

AccountProperties CBListRoot::GetAccountProperties() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_account;
}

std::wstring CBListRoot::GetBuddyName(std::uint32_t accountID, const std::wstring& fallback) const
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_names.find(accountID);
        if (found != m_names.end() && !found->second.empty())
        {
            return found->second;
        }
    }
    return fallback.empty() ? std::wstring(kUnknownUser) : fallback;
}

void CBListRoot::SetAccountProperties(const AccountProperties& properties)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_account = properties;
}

void CBListRoot::SetBuddyName(std::uint32_t accountID, const std::wstring& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_names[accountID] = name;
}

}  // namespace klgui
