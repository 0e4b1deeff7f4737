// The contacts window's entries: the sheets that add a computer, remove the
// selected entry and rename it.
#include "gui/contacts/windows/ContactsWindowController.h"

#include <limits>
#include <utility>

#include "app/text/TranslateStringID.h"

#include "core/text/TextConversion.h"

#include "gui/contacts/send/CBuddyClientSend.h"

#include "gui/contacts/windows/ContactsEntrySheet.h"

#include "platform/application/windows/views/TableView.h"

namespace klgui
{
namespace
{

// A machine ID: 1 to 10 digits without sign or blanks, not 0, within 32
// bits; none otherwise.
bool ParseMachineId(const std::string& text, std::uint32_t& value)
{
    if (text.empty() || text.size() > 10)
    {
        return false;
    }
    std::uint64_t parsed = 0;
    for (const char digit : text)
    {
        if (digit < '0' || digit > '9')
        {
            return false;
        }
        parsed = parsed * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    if (parsed == 0 || parsed > std::numeric_limits<std::uint32_t>::max())
    {
        return false;
    }
    value = static_cast<std::uint32_t>(parsed);
    return true;
}

// Each sheet's action holds the window weakly: the window may go first.
template <typename Entered>
ContactsEntrySheet::Accept AcceptWhileAlive(const std::weak_ptr<KLWindowController>& window,
                                            Entered entered)
{
    return [window, entered](const ContactsEntrySheet::Entries& entries)
    {
        const auto self = window.lock();
        return self ? (static_cast<ContactsWindowController&>(*self).*entered)(entries)
                    : std::string("the contacts window is closed");
    };
}

}  // namespace

void ContactsWindowController::ShowSheet(std::shared_ptr<ContactsEntrySheet> sheet)
{
    // One sheet at a time: a new action's replaces the one still shown.
    if (m_sheet && m_sheet->IsVisible())
    {
        m_sheet->CloseDialogCancel();
    }
    m_sheet = std::move(sheet);
    Notify("");
    m_sheet->Begin(GetWindow()->GetNumber());
}

void ContactsWindowController::Add()
{
    if (!ListUnavailableReason().empty())
    {
        return;
    }
    ShowSheet(std::make_shared<ContactsEntrySheet>(
        kAddSheet,
        std::vector<ContactsEntrySheet::Field>{{kId, "the computer's machine ID", false, ""},
                                               {kAlias, "the name shown in the list", false, ""},
                                               {kPassword, kPassword, true, ""}},
        kAddSheetAct, AcceptWhileAlive(weak_from_this(), &ContactsWindowController::AddEntered)));
}

std::string ContactsWindowController::AddEntered(const std::map<std::string, std::string>& entries)
{
    const std::string reason = ListUnavailableReason();
    const auto root = Root();
    if (!reason.empty() || !root)
    {
        return reason.empty() ? "no contact list" : reason;
    }
    std::uint32_t clientId = 0;
    if (!ParseMachineId(entries.at(kId), clientId))
    {
        return entries.at(kId).empty() ? "enter the computer's machine ID"
                                       : "the ID is not a machine ID";
    }
    // The selected row's group, else the first group, else a new one.
    std::uint32_t groupId = 0;
    if (const Row* selected = SelectedRow())
    {
        groupId = selected->groupID;
    }
    else if (!m_rows.empty())
    {
        groupId = m_rows.front().groupID;
    }
    const std::wstring groupName =
        groupId == 0 ? TranslateStringID(kNewGroupTextKey) : std::wstring();
    klbuddytypes::ContactRecord properties;
    properties.password = klhelper::Utf8ToWString(entries.at(kPassword));
    // The password stays only in the request.
    if (m_sheet)
    {
        m_sheet->ClearField(kPassword);
    }
    const std::uint32_t request = CBuddyClientSend::RequestAddBuddy(
        clientId, L"", 0, klhelper::Utf8ToWString(entries.at(kAlias)), groupName, groupId,
        properties, false);
    properties.password.clear();
    if (request == 0)
    {
        return "the computer could not be added: the request was not sent";
    }
    RefreshButtons();
    return {};
}

void ContactsWindowController::Remove()
{
    const Row* selected = SelectedRow();
    if (!ListUnavailableReason().empty() || !selected || selected->entryID == 0)
    {
        return;
    }
    if (CBuddyClientSend::RequestDeleteBuddy(selected->entryID) == 0)
    {
        Notify("the entry could not be removed: the request was not sent");
        return;
    }
    Notify("");
}

void ContactsWindowController::Rename()
{
    const Row* selected = SelectedRow();
    if (!ListUnavailableReason().empty() || !selected || selected->entryID == 0)
    {
        return;
    }
    ShowSheet(std::make_shared<ContactsEntrySheet>(
        kRenameSheet,
        std::vector<ContactsEntrySheet::Field>{
            {kAlias, "the name shown in the list", false, selected->name}},
        kRenameSheetAct,
        AcceptWhileAlive(weak_from_this(), &ContactsWindowController::RenameEntered)));
}

std::string ContactsWindowController::RenameEntered(
    const std::map<std::string, std::string>& entries)
{
    const Row* selected = SelectedRow();
    const std::string reason = ListUnavailableReason();
    if (!reason.empty())
    {
        return reason;
    }
    if (!selected || selected->entryID == 0)
    {
        return "the entry is no longer in the list";
    }
    const std::string& alias = entries.at(kAlias);
    if (alias.empty())
    {
        return "enter the name shown in the list";
    }
    if (CBuddyClientSend::RequestRenameBuddy(selected->entryID, klhelper::Utf8ToWString(alias)) ==
        0)
    {
        return "the entry could not be renamed: the request was not sent";
    }
    return {};
}

}  // namespace klgui
