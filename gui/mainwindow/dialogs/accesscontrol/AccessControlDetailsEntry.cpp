#include "gui/mainwindow/dialogs/accesscontrol/AccessControlDetailsEntry.h"

#include <algorithm>

#include "app/text/TranslateStringID.h"
#include "gui/mainwindow/dialogs/AccessControlWrapper.h"

namespace klgui
{
namespace
{

constexpr unsigned kAllowed = 0;
constexpr unsigned kDenied = 2;

// The title id of a row by the wrapper's kind.
const wchar_t* TitleFor(const AccessControlWrapper& accessControl, const wchar_t* incoming,
                        const wchar_t* outgoing)
{
    return accessControl.IsServer() ? incoming : outgoing;
}

template <typename Entry>
std::shared_ptr<AccessControlDetailsEntry> MakeEntry(
    const std::shared_ptr<AccessControlWrapper>& accessControl, const wchar_t* incoming,
    const wchar_t* outgoing, std::wstring value, std::vector<std::wstring> choices)
{
    return std::make_shared<Entry>(TitleFor(*accessControl, incoming, outgoing), std::move(value),
                                   std::move(choices), accessControl);
}

}  // namespace

AccessControlDetailsEntry::AccessControlDetailsEntry(const std::wstring& titleID,
                                                     std::wstring valueString,
                                                     std::vector<std::wstring> possibleValues)
    : m_title(TranslateStringID(titleID.c_str())),
      m_valueString(std::move(valueString)),
      m_possibleValues(std::move(possibleValues))
{
}

std::size_t AccessControlDetailsEntry::SelectedIndex() const
{
    const auto found = std::find(m_possibleValues.begin(), m_possibleValues.end(), m_valueString);
    return found == m_possibleValues.end()
               ? kNotFound
               : static_cast<std::size_t>(found - m_possibleValues.begin());
}

CommonAccessControlEntry::CommonAccessControlEntry(
    const std::wstring& titleID, std::wstring valueString, std::vector<std::wstring> possibleValues,
    std::shared_ptr<AccessControlWrapper> accessControl)
    : AccessControlDetailsEntry(titleID, std::move(valueString), std::move(possibleValues)),
      m_accessControl(std::move(accessControl))
{
}

std::wstring CommonAccessControlEntry::Full()
{
    return TranslateStringID(L"IDS_ACCESS_FULLACCESS");
}

std::wstring CommonAccessControlEntry::Confirm()
{
    return TranslateStringID(L"IDS_ACCESS_CONFIRMALL");
}

std::wstring CommonAccessControlEntry::Deny()
{
    return TranslateStringID(L"IDS_ACCESS_DENYALL");
}

std::wstring CommonAccessControlEntry::AtStart()
{
    return TranslateStringID(L"IDS_ACCESS_DISABLEINPUTATSTART");
}

std::vector<std::wstring> CommonAccessControlEntry::FullConfirmDeny()
{
    return {Full(), Confirm(), Deny()};
}

std::vector<std::wstring> CommonAccessControlEntry::FullDeny()
{
    return {Full(), Deny()};
}

unsigned CommonAccessControlEntry::FullOrDenied() const
{
    return GetValueString() == Full() ? kAllowed : kDenied;
}

std::shared_ptr<AccessControlDetailsEntry> AllowPartnerViewDesktopEntry::EntryWithAccessControl(
    const std::shared_ptr<AccessControlWrapper>& accessControl)
{
    return MakeEntry<AllowPartnerViewDesktopEntry>(
        accessControl, L"IDS_ACCESS_VIEW_DESKTOP_SERVER", L"IDS_ACCESS_VIEW_DESKTOP_CLIENT",
        accessControl->GetAllowPartnerViewDesktopString(), FullConfirmDeny());
}

void AllowPartnerViewDesktopEntry::WriteToAccessControl()
{
    if (SelectedIndex() != kNotFound)
    {
        AccessControl().SetAllowPartnerViewDesktopAccess(static_cast<unsigned>(SelectedIndex()));
    }
}

std::shared_ptr<AccessControlDetailsEntry> AllowRemoteControlEntry::EntryWithAccessControl(
    const std::shared_ptr<AccessControlWrapper>& accessControl)
{
    return MakeEntry<AllowRemoteControlEntry>(
        accessControl, L"IDS_ACCESS_REMOTECONTROL_SERVER", L"IDS_ACCESS_REMOTECONTROL_CLIENT",
        accessControl->GetRemoteControlString(), FullConfirmDeny());
}

void AllowRemoteControlEntry::WriteToAccessControl()
{
    if (SelectedIndex() != kNotFound)
    {
        AccessControl().SetRemoteControlAccess(static_cast<unsigned>(SelectedIndex()));
    }
}

std::shared_ptr<AccessControlDetailsEntry> AllowFileTransferEntry::EntryWithAccessControl(
    const std::shared_ptr<AccessControlWrapper>& accessControl)
{
    return MakeEntry<AllowFileTransferEntry>(
        accessControl, L"IDS_ACCESS_FILETRANSFER_SERVER", L"IDS_ACCESS_FILETRANSFER_CLIENT",
        accessControl->GetFileTransferString(), FullConfirmDeny());
}

void AllowFileTransferEntry::WriteToAccessControl()
{
    if (SelectedIndex() != kNotFound)
    {
        AccessControl().SetFileTransferAccess(static_cast<unsigned>(SelectedIndex()));
    }
}

std::shared_ptr<AccessControlDetailsEntry> DisableRemoteInputEntry::EntryWithAccessControl(
    const std::shared_ptr<AccessControlWrapper>& accessControl)
{
    if (accessControl->IsServer())
    {
        return std::make_shared<DisableRemoteInputEntry>(
            L"IDS_ACCESS_DISABLEINPUT_SERVER", accessControl->GetDisableRemoteInputString(),
            FullConfirmDeny(), accessControl);
    }
    std::vector<std::wstring> choices = FullConfirmDeny();
    choices.push_back(AtStart());
    return std::make_shared<DisableRemoteInputEntry>(
        L"IDS_ACCESS_DISABLEINPUT_CLIENT",
        accessControl->IsDisableRemoteInputAtStart() ? AtStart()
                                                     : accessControl->GetDisableRemoteInputString(),
        std::move(choices), accessControl);
}

void DisableRemoteInputEntry::WriteToAccessControl()
{
    if (GetValueString() == AtStart())
    {
        AccessControl().SetDisableRemoteInputAccess(kAllowed);
        AccessControl().SetDisableRemoteInputAtStart(true);
        return;
    }
    if (SelectedIndex() != kNotFound)
    {
        AccessControl().SetDisableRemoteInputAccess(static_cast<unsigned>(SelectedIndex()));
        AccessControl().SetDisableRemoteInputAtStart(false);
    }
}

std::shared_ptr<AccessControlDetailsEntry> ControlRemoteKolmarinthEntry::EntryWithAccessControl(
    const std::shared_ptr<AccessControlWrapper>& accessControl)
{
    return MakeEntry<ControlRemoteKolmarinthEntry>(
        accessControl, L"IDS_ACCESS_CONTROLREMOTEKL_SERVER", L"IDS_ACCESS_CONTROLREMOTEKL_CLIENT",
        accessControl->GetControlRemoteKLString(), FullConfirmDeny());
}

void ControlRemoteKolmarinthEntry::WriteToAccessControl()
{
    if (SelectedIndex() != kNotFound)
    {
        AccessControl().SetControlRemoteKLAccess(static_cast<unsigned>(SelectedIndex()));
    }
}

std::shared_ptr<AccessControlDetailsEntry> AllowFileTransferWidgetEntry::EntryWithAccessControl(
    const std::shared_ptr<AccessControlWrapper>& accessControl)
{
    return MakeEntry<AllowFileTransferWidgetEntry>(
        accessControl, L"IDS_ACCESS_FILETRANSFERWIDGET_SERVER",
        L"IDS_ACCESS_FILETRANSFERWIDGET_CLIENT", accessControl->GetShareMyFilesString(),
        FullDeny());
}

void AllowFileTransferWidgetEntry::WriteToAccessControl()
{
    if (SelectedIndex() == kNotFound)
    {
        return;
    }
    const unsigned value = FullOrDenied();
    AccessControl().SetShareFilesWithMeAccess(value);
    AccessControl().SetShareMyFilesAccess(value);
}

std::shared_ptr<AccessControlDetailsEntry> ChangeDirectionAllowedEntry::EntryWithAccessControl(
    const std::shared_ptr<AccessControlWrapper>& accessControl)
{
    return std::make_shared<ChangeDirectionAllowedEntry>(L"IDS_ACCESS_CHANGE_SIDES",
                                                         accessControl->GetChangeDirectionString(),
                                                         FullDeny(), accessControl);
}

void ChangeDirectionAllowedEntry::WriteToAccessControl()
{
    if (SelectedIndex() != kNotFound)
    {
        AccessControl().SetChangeDirectionAccess(FullOrDenied());
    }
}

}  // namespace klgui
