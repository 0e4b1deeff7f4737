/*
 * Builds the root of the contact tree together with its command handler, and keeps the signed-in
 * account's state beside it. Sign-in fills that state from the session and the server's answer and
 * then raises the sign-in flag; sign-out resets the properties and the encryption and lowers the
 * flag. Properties, names and encryption share one mutex, held for one read or write at a time, so
 * another thread sees a sign-in as several separate steps. Groups are found by walking the root's
 * children.
 */
#include "gui/contacts/CBListRoot.h"

#include <vector>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "gui/contacts/BuddyListLoginState.h"
#include "gui/contacts/ipc/IpcBuddyCommandHandler.h"
#include "ipc/InterProcessBase.h"
#include "platform/process/SharedSlot.h"

namespace klgui
{

namespace
{

klplatform::SharedSlot<CBListRoot>& RootSlot()
{
    static klplatform::SharedSlot<CBListRoot> slot;
    return slot;
}

}  // namespace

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
        // The root has to exist first because the handler is created with it. Without an endpoint
        // the member stays null, which is what HasCommandHandler reports.
        root->m_commandHandler = IpcBuddyCommandHandler::Create(root, endpoint);
    }
    return root;
}

std::shared_ptr<CBListRoot> CBListRoot::GetInstance()
{
    return RootSlot().Get();
}

void CBListRoot::SetInstance(std::shared_ptr<CBListRoot> root)
{
    RootSlot().Set(std::move(root));
}

klbuddytypes::tAccountProperties CBListRoot::GetAccountProperties() const
{
    std::lock_guard<std::mutex> lock(m_propertiesMutex);
    return m_accountProperties;
}

void CBListRoot::SetAccountProperties(const klbuddytypes::tAccountProperties& properties)
{
    std::lock_guard<std::mutex> lock(m_propertiesMutex);
    m_accountProperties = properties;
}

void CBListRoot::OnAccountLoggedIn(
    const std::shared_ptr<klhelper::BCommand>& answer,
    const std::shared_ptr<klguibackend::Detail::Account>& account,
    const std::shared_ptr<klguibackend::Detail::AccountSessionData>& session, const std::wstring&)
{
    // A call without account or session changes nothing: the earlier properties, encryption and
    // flag stay as they were.
    if (!account || !session)
    {
        return;
    }
    klbuddytypes::tAccountProperties properties;
    properties.accountID = static_cast<std::uint32_t>(session->accountId);
    properties.sessionID = session->sessionNumber;
    properties.loginProof = session->sessionProof;
    properties.loginName = session->loginName;
    if (answer)
    {
        // 33 is the display name and 114 the picture address. Without an answer both stay empty;
        // the name then falls back to the login name below, the picture address does not.
        properties.displayName = answer->GetParamString(33).second;
        properties.pictureBaseURL = answer->GetParamStringA(114).second;
    }
    if (properties.displayName.empty())
    {
        properties.displayName = properties.loginName;
    }
    SetAccountProperties(properties);
    SetEncryption(session->encryption);
    klhelper::Log(klhelper::LogFormat(L"BListRoot: account %1% signed in") % properties.accountID,
                  klhelper::LogLevelInfo);
    // Raised last, so that whoever sees the flag set by this sign-in finds the new properties and
    // encryption in place.
    SetBuddyListLoggedIn(true);
}

void CBListRoot::OnAccountLoggedOut()
{
    // Default properties put the account ID back to 0. The names in m_names are kept across the
    // sign-out.
    SetAccountProperties(klbuddytypes::tAccountProperties());
    SetEncryption(nullptr);
    SetBuddyListLoggedIn(false);
}

std::wstring CBListRoot::GetBuddyName(std::uint32_t accountID, const std::wstring& fallback) const
{
    {
        std::lock_guard<std::mutex> lock(m_propertiesMutex);
        const auto found = m_names.find(accountID);
        // A stored empty name counts as unknown: after SetBuddyName(7, L""), GetBuddyName(7,
        // L"Ann") gives "Ann".
        if (found != m_names.end() && !found->second.empty())
        {
            return found->second;
        }
    }
    return fallback.empty() ? std::wstring(kUnknownUser) : fallback;
}

void CBListRoot::SetBuddyName(std::uint32_t accountID, const std::wstring& name)
{
    std::lock_guard<std::mutex> lock(m_propertiesMutex);
    m_names[accountID] = name;
}

std::shared_ptr<klencrypt::BuddyDataEncryption> CBListRoot::GetEncryption() const
{
    std::lock_guard<std::mutex> lock(m_propertiesMutex);
    return m_encryption;
}

void CBListRoot::SetEncryption(std::shared_ptr<klencrypt::BuddyDataEncryption> encryption)
{
    std::lock_guard<std::mutex> lock(m_propertiesMutex);
    m_encryption = std::move(encryption);
}

void CBListRoot::AddGroup(std::uint32_t groupId, const std::wstring& name, bool mirrored)
{
    for (const auto& child : GetChildren())
    {
        // Children that are not groups give null here and are passed over. With group 5 named "A"
        // present, adding 5 as "B" leaves "A" unchanged.
        const auto group = std::dynamic_pointer_cast<CBListGroup>(child);
        if (group && group->GetID() == groupId)
        {
            return;
        }
    }
    klbuddytypes::GroupRecord record;
    record.groupID = groupId;
    record.name = name;
    record.externalSync = mirrored;
    AppendChild(std::make_shared<CBListGroup>(record));
}

std::shared_ptr<CBListGroup> CBListRoot::GetGroupByName(const std::wstring& name) const
{
    for (const auto& child : GetChildren())
    {
        auto group = std::dynamic_pointer_cast<CBListGroup>(child);
        if (group && group->GetName() == name)
        {
            return group;
        }
    }
    return nullptr;
}

}  // namespace klgui
