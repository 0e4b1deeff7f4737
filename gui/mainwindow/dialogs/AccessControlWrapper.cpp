#include "gui/mainwindow/dialogs/AccessControlWrapper.h"

#include "session/helpers/SessionHelpers.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

namespace klgui
{
namespace
{
using W = klclientbase::RCAccessControl::WhatAccess;
using Settings = klclientbase::RCAccessControlSettings;

constexpr const wchar_t* kAccessControlKey = L"accessControl";
constexpr unsigned kIncomingKind = 1;

const std::set<std::wstring>& DependsOnRecord()
{
    static const std::set<std::wstring> keys{kAccessControlKey};
    return keys;
}

const std::set<std::wstring>& DependsOnType()
{
    static const std::set<std::wstring> keys{L"accessControlType"};
    return keys;
}

const std::set<std::wstring>& DependsOnNothing()
{
    static const std::set<std::wstring> keys;
    return keys;
}

bool IsOutgoingAllowed(std::uint32_t mode)
{
    return klshared::IsOutgoingConnectionAllowed(mode, klshared::GetUserSettings().get());
}

}  // namespace

AccessControlWrapper::AccessControlWrapper(unsigned kind)
    : m_kind(kind), m_record(std::make_shared<const RCAccessControl>(0))
{
    if (kind == 0)
    {
        m_keysAffectingEnforced = {Settings::TypeKey(Settings::Client)};
    }
    else if (kind == kIncomingKind)
    {
        m_keysAffectingEnforced = {Settings::TypeKey(Settings::Server)};
    }
}

AccessControlWrapper::AccessControlWrapper(const AccessControlWrapper& other)
    : m_kind(other.m_kind),
      m_keysAffectingEnforced(other.m_keysAffectingEnforced),
      m_record(std::make_shared<const RCAccessControl>(*other.m_record))
{
}

AccessControlWrapper& AccessControlWrapper::operator=(const AccessControlWrapper& other)
{
    if (this != &other)
    {
        m_kind = other.m_kind;
        m_keysAffectingEnforced = other.m_keysAffectingEnforced;
        SetAccessControl(*other.m_record);
    }
    return *this;
}

bool AccessControlWrapper::IsRemoteControlConnectionModeAllowed()
{
    return IsOutgoingAllowed(1);
}

bool AccessControlWrapper::IsFileTransferConnectionModeAllowed()
{
    return IsOutgoingAllowed(5);
}

bool AccessControlWrapper::IsMeetingConnectionModeAllowed()
{
    return IsOutgoingAllowed(9);
}

const std::set<std::wstring>& AccessControlWrapper::KeyPathsForValuesAffectingValueForKey(
    const std::wstring& key)
{
    static const std::set<std::wstring> recordKeys{
        L"accessControlType",        L"fileTransferAccess",
        L"remoteControlAccess",      L"disableRemoteInputAccess",
        L"changeDirectionAccess",    L"controlRemoteKLAccess",
        L"allowVPNAccess",           L"allowPartnerViewDesktopAccess",
        L"shareMyFilesAccess",       L"shareFilesWithMeAccess",
        L"disableRemoteInputAtStart"};
    if (recordKeys.count(key))
    {
        return DependsOnRecord();
    }
    if (key == L"custom")
    {
        return DependsOnType();
    }
    return DependsOnNothing();
}

void AccessControlWrapper::SetAccessControl(const RCAccessControl& record)
{
    m_record = std::make_shared<const RCAccessControl>(record);
    Announce(kAccessControlKey);
}

unsigned AccessControlWrapper::GetAccessControlType() const
{
    return static_cast<unsigned>(m_record->GetProfile());
}

void AccessControlWrapper::SetAccessControlType(unsigned type)
{
    if (type > static_cast<unsigned>(RCAccessControl::kDenyAllProfile))
    {
        return;
    }
    if (type == static_cast<unsigned>(RCAccessControl::kCustomProfile))
    {
        // Custom shows the values stored last, not those of the profile before.
        SetAccessControl(HasDirection() ? Settings::LoadCustom(static_cast<int>(m_kind),
                                                               klshared::GetUserSettings().get())
                                        : RCAccessControl(RCAccessControl::kFullAccessProfile));
    }
    else
    {
        SetAccessControl(RCAccessControl(static_cast<int>(type)));
    }
    Announce(L"accessControlType");
}

unsigned AccessControlWrapper::ValueOf(W what) const
{
    return static_cast<unsigned>(m_record->getAccess(what));
}

void AccessControlWrapper::SetValueOf(W what, unsigned value, const wchar_t* key)
{
    RCAccessControl changed(*m_record);
    changed.SetAccess(what, static_cast<int>(value));
    m_record = std::make_shared<const RCAccessControl>(changed);
    Announce(key);
}

unsigned AccessControlWrapper::GetFileTransferAccess() const
{
    return ValueOf(W::FileTransfer);
}
unsigned AccessControlWrapper::GetRemoteControlAccess() const
{
    return ValueOf(W::RemoteControl);
}
unsigned AccessControlWrapper::GetDisableRemoteInputAccess() const
{
    return ValueOf(W::AllowDisableRemoteInput);
}
unsigned AccessControlWrapper::GetChangeDirectionAccess() const
{
    return ValueOf(W::SwitchSides);
}
unsigned AccessControlWrapper::GetControlRemoteKLAccess() const
{
    return ValueOf(W::ControlRemoteKL);
}
unsigned AccessControlWrapper::GetAllowVPNAccess() const
{
    return ValueOf(W::AllowVPN);
}
unsigned AccessControlWrapper::GetAllowPartnerViewDesktopAccess() const
{
    return ValueOf(W::AllowPartnerViewDesktop);
}
unsigned AccessControlWrapper::GetShareMyFilesAccess() const
{
    return ValueOf(W::ShareMyFiles);
}
unsigned AccessControlWrapper::GetShareFilesWithMeAccess() const
{
    return ValueOf(W::ShareFilesWithMe);
}

void AccessControlWrapper::SetFileTransferAccess(unsigned value)
{
    SetValueOf(W::FileTransfer, value, L"fileTransferAccess");
}
void AccessControlWrapper::SetRemoteControlAccess(unsigned value)
{
    SetValueOf(W::RemoteControl, value, L"remoteControlAccess");
}
void AccessControlWrapper::SetDisableRemoteInputAccess(unsigned value)
{
    SetValueOf(W::AllowDisableRemoteInput, value, L"disableRemoteInputAccess");
}
void AccessControlWrapper::SetChangeDirectionAccess(unsigned value)
{
    SetValueOf(W::SwitchSides, value, L"changeDirectionAccess");
}
void AccessControlWrapper::SetControlRemoteKLAccess(unsigned value)
{
    SetValueOf(W::ControlRemoteKL, value, L"controlRemoteKLAccess");
}
void AccessControlWrapper::SetAllowVPNAccess(unsigned value)
{
    SetValueOf(W::AllowVPN, value, L"allowVPNAccess");
}
void AccessControlWrapper::SetAllowPartnerViewDesktopAccess(unsigned value)
{
    SetValueOf(W::AllowPartnerViewDesktop, value, L"allowPartnerViewDesktopAccess");
}
void AccessControlWrapper::SetShareMyFilesAccess(unsigned value)
{
    SetValueOf(W::ShareMyFiles, value, L"shareMyFilesAccess");
}
void AccessControlWrapper::SetShareFilesWithMeAccess(unsigned value)
{
    SetValueOf(W::ShareFilesWithMe, value, L"shareFilesWithMeAccess");
}

bool AccessControlWrapper::IsDisableRemoteInputAtStart() const
{
    return m_record->GetFlag();
}

void AccessControlWrapper::SetDisableRemoteInputAtStart(bool atStart)
{
    RCAccessControl changed(*m_record);
    changed.SetFlag(atStart);
    m_record = std::make_shared<const RCAccessControl>(changed);
    Announce(L"disableRemoteInputAtStart");
}

std::wstring AccessControlWrapper::AccessValueString(unsigned value)
{
    // Values above the signed range must not wrap into a valid one.
    return value <= 2 ? RCAccessControl::AccessValueToString(static_cast<int>(value))
                      : RCAccessControl::AccessValueToString(-1);
}

std::wstring AccessControlWrapper::GetFileTransferString() const
{
    return AccessValueString(GetFileTransferAccess());
}
std::wstring AccessControlWrapper::GetRemoteControlString() const
{
    return AccessValueString(GetRemoteControlAccess());
}
std::wstring AccessControlWrapper::GetDisableRemoteInputString() const
{
    return AccessValueString(GetDisableRemoteInputAccess());
}
std::wstring AccessControlWrapper::GetChangeDirectionString() const
{
    return AccessValueString(GetChangeDirectionAccess());
}
std::wstring AccessControlWrapper::GetControlRemoteKLString() const
{
    return AccessValueString(GetControlRemoteKLAccess());
}
std::wstring AccessControlWrapper::GetAllowVPNString() const
{
    return AccessValueString(GetAllowVPNAccess());
}
std::wstring AccessControlWrapper::GetAllowPartnerViewDesktopString() const
{
    return AccessValueString(GetAllowPartnerViewDesktopAccess());
}
std::wstring AccessControlWrapper::GetShareMyFilesString() const
{
    return AccessValueString(GetShareMyFilesAccess());
}
std::wstring AccessControlWrapper::GetShareFilesWithMeString() const
{
    return AccessValueString(GetShareFilesWithMeAccess());
}

std::wstring AccessControlWrapper::Description() const
{
    std::wstring text = L"AccessControlWrapper";
    const auto line = [&text](const wchar_t* name, const std::wstring& value)
    { text += std::wstring(L"\n") + name + L": " + value; };
    line(L"type", RCAccessControl::AccessControlTypeToString(m_record->GetProfile()));
    line(L"fileTransferString", GetFileTransferString());
    line(L"remoteControlString", GetRemoteControlString());
    line(L"disableRemoteInputString", GetDisableRemoteInputString());
    line(L"changeDirectionString", GetChangeDirectionString());
    line(L"controlRemoteKLString", GetControlRemoteKLString());
    line(L"allowVPNString", GetAllowVPNString());
    line(L"allowPartnerViewDesktopString", GetAllowPartnerViewDesktopString());
    line(L"shareMyFilesString", GetShareMyFilesString());
    line(L"shareFilesWithMeString", GetShareFilesWithMeString());
    return text;
}

void AccessControlWrapper::PullAccessControls()
{
    SetAccessControl(Settings::Load(static_cast<int>(m_kind), klshared::GetUserSettings().get()));
}

void AccessControlWrapper::PushAccessControls()
{
    if (!HasDirection())
    {
        Announce(kAccessControlKey);
        return;
    }
    Settings::Save(static_cast<int>(m_kind), *m_record, klshared::GetUserSettings().get());
    const bool accepts = !(m_record->GetFileTransfer() == klclientbase::AccessDenied &&
                           m_record->GetAllowPartnerViewDesktop() == klclientbase::AccessDenied &&
                           m_record->GetAllowVPN() == klclientbase::AccessDenied);
    ::KLUserDefaults::GetKLUserDefaults()->SetBool(
        accepts, m_kind == kIncomingKind
                     ? L"Security_AcceptIncoming"
                     : klshared::UserSettingsKeys::AccessControl_AC_AllowOutgoingConnections);
    Announce(kAccessControlKey);
}

bool AccessControlWrapper::IsEqualToAccessControl(const AccessControlWrapping& other) const
{
    const auto* wrapper = dynamic_cast<const AccessControlWrapper*>(&other);
    return wrapper && *m_record == *wrapper->m_record;
}

bool AccessControlWrapper::IsCustom() const
{
    return m_record->GetProfile() == RCAccessControl::kCustomProfile;
}

AccessControlWrapper::ObserverToken AccessControlWrapper::AddObserver(Observer observer)
{
    const ObserverToken token = m_nextToken++;
    m_observers.emplace(token, std::move(observer));
    return token;
}

void AccessControlWrapper::RemoveObserver(ObserverToken token)
{
    m_observers.erase(token);
}

void AccessControlWrapper::Announce(const std::wstring& key)
{
    if (m_observers.empty())
    {
        return;
    }
    // An observer may remove itself or others while it is told.
    const auto observers = m_observers;
    for (const auto& entry : observers)
    {
        entry.second(key);
    }
}

}  // namespace klgui
