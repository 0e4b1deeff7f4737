#include "gui/contacts/tree/BListContact.h"

#include "gui/mainwindow/CBListMachine.h"

namespace klgui
{

BListContact::BListContact(const klbuddytypes::EntryRecord& record)
    : CBListItem(record.entryID, false, record.connectionProperties),
      m_accountID(record.accountID),
      m_accountFeatures(record.accountFeatures),
      m_accountType(record.accountType),
      m_pictureBaseURL(record.pictureBaseURL)
{
    SetName(record.alias);
}

BListContact::BListContact(const BListContact& other) : CBListItem(other)
{
    const auto lock = other.LockFields();
    m_accountID = other.m_accountID;
    m_accountFeatures = other.m_accountFeatures;
    m_login = other.m_login;
    m_accountType = other.m_accountType;
    m_pictureBaseURL = other.m_pictureBaseURL;
    m_displayNameProperty = other.m_displayNameProperty;
    m_note = other.m_note;
    m_smartAccessIncoming = other.m_smartAccessIncoming;
    m_smartAccessOutgoing = other.m_smartAccessOutgoing;
}

std::shared_ptr<CBListItem> BListContact::Clone(const std::shared_ptr<CBListItem>& newParent,
                                                const ChildFilter* filter) const
{
    return FinishClone(std::make_shared<BListContact>(*this), newParent, filter);
}

void BListContact::UpdateDisplayName()
{
    const std::wstring alias = GetName();
    std::wstring shown;
    {
        const auto lock = LockFields();
        shown = !alias.empty()                   ? alias
                : !m_displayNameProperty.empty() ? m_displayNameProperty
                                                 : m_login;
    }
    SetDisplayName(std::move(shown));
}

void BListContact::AddChild(const std::shared_ptr<CBListMachine>& machine)
{
    AppendChild(machine);
}

std::vector<std::shared_ptr<CBListMachine>> BListContact::GetMachines() const
{
    std::vector<std::shared_ptr<CBListMachine>> machines;
    for (const auto& child : GetChildren())
    {
        if (auto machine = std::dynamic_pointer_cast<CBListMachine>(child))
        {
            machines.push_back(std::move(machine));
        }
    }
    return machines;
}

std::shared_ptr<CBListMachine> BListContact::GetSingleMachine(bool skipOwn) const
{
    const auto machines = GetMachines();
    if (machines.size() == 1)
    {
        return machines.front();
    }
    if (machines.size() != 2 || !skipOwn)
    {
        return nullptr;
    }
    const bool firstIsOwn = CBListMachine::IsOwnMachine(*machines[0]);
    const bool secondIsOwn = CBListMachine::IsOwnMachine(*machines[1]);
    if (firstIsOwn == secondIsOwn)
    {
        return nullptr;
    }
    return firstIsOwn ? machines[1] : machines[0];
}

std::uint32_t BListContact::GetAccountID() const
{
    const auto lock = LockFields();
    return m_accountID;
}

std::uint32_t BListContact::GetAccountFeatures() const
{
    const auto lock = LockFields();
    return m_accountFeatures;
}

std::uint32_t BListContact::GetAccountType() const
{
    const auto lock = LockFields();
    return m_accountType;
}

std::wstring BListContact::GetLogin() const
{
    const auto lock = LockFields();
    return m_login;
}

void BListContact::SetLogin(const std::wstring& login)
{
    {
        const auto lock = LockFields();
        m_login = login;
    }
    UpdateDisplayName();
}

std::wstring BListContact::GetDisplayNameProperty() const
{
    const auto lock = LockFields();
    return m_displayNameProperty;
}

void BListContact::SetDisplayNameProperty(const std::wstring& displayName)
{
    {
        const auto lock = LockFields();
        m_displayNameProperty = displayName;
    }
    UpdateDisplayName();
}

std::string BListContact::GetPictureBaseURL() const
{
    const auto lock = LockFields();
    return m_pictureBaseURL;
}

void BListContact::SetPictureBaseURL(const std::string& url)
{
    const auto lock = LockFields();
    m_pictureBaseURL = url;
}

std::wstring BListContact::GetNote() const
{
    const auto lock = LockFields();
    return m_note;
}

void BListContact::SetNote(const std::wstring& note)
{
    const auto lock = LockFields();
    m_note = note;
}

std::uint32_t BListContact::GetSmartAccessIncoming() const
{
    const auto lock = LockFields();
    return m_smartAccessIncoming;
}

void BListContact::SetSmartAccessIncoming(std::uint32_t value)
{
    const auto lock = LockFields();
    m_smartAccessIncoming = value;
}

std::uint32_t BListContact::GetSmartAccessOutgoing() const
{
    const auto lock = LockFields();
    return m_smartAccessOutgoing;
}

void BListContact::SetSmartAccessOutgoing(std::uint32_t value)
{
    const auto lock = LockFields();
    m_smartAccessOutgoing = value;
}

}  // namespace klgui
