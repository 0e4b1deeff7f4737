#include "gui/mainwindow/CBListMachine.h"

#include "app/text/TranslateStringID.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

namespace
{

constexpr const wchar_t* kOwnClientIDKey = L"ClientIdOfSession";

// This installation's client ID; 0 while there are no settings or the key.
std::uint32_t OwnClientID()
{
    const auto settings = klshared::GetUserSettings();
    if (!settings || !settings->IsPropertyRegistered(kOwnClientIDKey))
    {
        return 0;
    }
    return settings->GetUInt(kOwnClientIDKey);
}

}  // namespace

CBListMachine::CBListMachine(const klbuddytypes::MachineRecord& record)
    : CBListItem(record.machineID, false, record.connectionProperties),
      m_clientID(record.clientID),
      m_sessionID(record.machineID),
      m_stateInfo1(record.supportedFeatures.value_or(0)),
      m_stateInfo2(record.supportedFeatures2.value_or(0)),
      m_machineKind(record.clientType)
{
    SetName(std::to_wstring(record.clientID));
}

CBListMachine::CBListMachine(const CBListMachine& other) : CBListItem(other)
{
    const auto lock = other.LockFields();
    m_clientID = other.m_clientID;
    m_sessionID = other.m_sessionID;
    m_state = other.m_state;
    m_stateInfo1 = other.m_stateInfo1;
    m_stateInfo2 = other.m_stateInfo2;
    m_linkedComputer = other.m_linkedComputer;
    m_machineKind = other.m_machineKind;
    m_textProperty = other.m_textProperty;
}

bool CBListMachine::IsOwnMachine(const CBListItem& item)
{
    if ((item.GetType() & kComputerOrMachine) == 0)
    {
        return false;
    }
    const std::uint32_t own = OwnClientID();
    return own != 0 && item.GetClientID() == own;
}

std::uint32_t CBListMachine::GetClientID() const
{
    const auto lock = LockFields();
    return m_clientID;
}

std::uint32_t CBListMachine::GetSessionID() const
{
    const auto lock = LockFields();
    return m_sessionID;
}

std::uint32_t CBListMachine::GetMachineKind() const
{
    const auto lock = LockFields();
    return m_machineKind;
}

std::uint32_t CBListMachine::GetState() const
{
    const auto lock = LockFields();
    return m_state;
}

void CBListMachine::SetState(std::uint32_t state)
{
    const auto lock = LockFields();
    m_state = state;
}

std::uint32_t CBListMachine::GetStateInfo1() const
{
    if (const auto computer = GetLinkedComputer())
    {
        return computer->GetStateInfo1();
    }
    const auto lock = LockFields();
    return m_stateInfo1;
}

std::uint32_t CBListMachine::GetStateInfo2() const
{
    if (const auto computer = GetLinkedComputer())
    {
        return computer->GetStateInfo2();
    }
    const auto lock = LockFields();
    return m_stateInfo2;
}

void CBListMachine::UpdateStateInfo(const klbuddytypes::MachineRecord& record)
{
    const auto lock = LockFields();
    if (record.supportedFeatures)
    {
        m_stateInfo1 = *record.supportedFeatures;
    }
    if (record.supportedFeatures2)
    {
        m_stateInfo2 = *record.supportedFeatures2;
    }
}

void CBListMachine::SetLinkedComputer(std::shared_ptr<CBListItem> computer)
{
    std::shared_ptr<CBListItem> old;
    {
        const auto lock = LockFields();
        old = std::move(m_linkedComputer);
        m_linkedComputer = std::move(computer);
    }
    UpdateDisplayName();
}

std::shared_ptr<CBListItem> CBListMachine::GetLinkedComputer() const
{
    const auto lock = LockFields();
    return m_linkedComputer;
}

std::wstring CBListMachine::GetTextProperty() const
{
    const auto lock = LockFields();
    return m_textProperty;
}

void CBListMachine::SetTextProperty(const std::wstring& text)
{
    const auto lock = LockFields();
    m_textProperty = text;
}

std::shared_ptr<CBListItem> CBListMachine::Clone(const std::shared_ptr<CBListItem>& newParent,
                                                 const ChildFilter* filter) const
{
    return FinishClone(std::make_shared<CBListMachine>(*this), newParent, filter);
}

void CBListMachine::UpdateDisplayName()
{
    // Computed without the lock: the linked computer's name is read under
    // the computer's own lock.
    std::wstring shown;
    if (const auto computer = GetLinkedComputer())
    {
        shown = computer->GetDisplayName();
    }
    else if (GetMachineKind() == MachineKindBrowser)
    {
        shown = TranslateStringID(L"IDS_BUDDY_BROWSER");
    }
    else
    {
        shown = TranslateStringID(L"IDS_BUDDY_ID") + L" " + GetName();
    }
    SetDisplayName(std::move(shown));
}

}  // namespace klgui
