#include "gui/contacts/send/BuddyClientSendInterface.h"
#include "gui/contacts/send/CBuddyClientSend.h"
#include "gui/contacts/tree/BListComputer.h"
#include "gui/contacts/tree/CBListRoot.h"

namespace
{

using klgui::CBuddyClientSend;

// The smart-access value of "on".
constexpr std::uint32_t kSmartAccessOn = 6;

}  // namespace

void BuddyClientSendInterface::ClearMachineBlackList()
{
    CBuddyClientSend::RequestClearMachineBlacklist();
}

void BuddyClientSendInterface::RequestChangeNoteOfBuddyWithId(std::uint32_t entryId,
                                                              const std::wstring& note)
{
    CBuddyClientSend::RequestChangeNote(entryId, note);
}

std::uint32_t BuddyClientSendInterface::RequestChangeSmartAccessInOfBuddyWithId(
    std::uint32_t entryId, bool on)
{
    const std::uint32_t value = on ? kSmartAccessOn : 0;
    CBuddyClientSend::RequestChangeSmartAccess(entryId, value);
    return value;
}

void BuddyClientSendInterface::RequestChangeOfPasswordOfBuddyWithId(std::uint32_t entryId,
                                                                    const std::wstring& password)
{
    CBuddyClientSend::RequestChangeBuddyPassword(entryId, password);
}

void BuddyClientSendInterface::RequestRenameOfBuddyWithId(std::uint32_t entryId,
                                                          const std::wstring& name)
{
    CBuddyClientSend::RequestRenameBuddy(entryId, name);
}

void BuddyClientSendInterface::RequestSetHadConnectionOfBuddyWithId(std::uint32_t entryId,
                                                                    bool hadConnection)
{
    CBuddyClientSend::RequestSetHadConnection(entryId, hadConnection);
}

void BuddyClientSendInterface::RequestAddGroupWithName(const std::wstring& name)
{
    klbuddytypes::GroupRecord group;
    group.name = name;
    CBuddyClientSend::RequestAddGroup(group);
}

void BuddyClientSendInterface::RequestAddBuddyWithQuorlixId(
    std::uint32_t clientId, std::uint32_t groupId, const std::wstring& groupName,
    const std::wstring& accountName, const std::wstring& alias, const std::wstring& password,
    const std::wstring& note, std::uint32_t smartAccess)
{
    klbuddytypes::ContactRecord properties;
    properties.smartAccess = smartAccess;
    properties.password = password;
    properties.note = note;
    const bool byName = groupId == 0 && !groupName.empty();
    CBuddyClientSend::RequestAddBuddy(clientId, accountName, 0, alias,
                                      byName ? groupName : std::wstring(), byName ? 0 : groupId,
                                      properties, false);
}

void BuddyClientSendInterface::WakeOnLan(const std::shared_ptr<klgui::CBListItem>& item)
{
    if (std::dynamic_pointer_cast<klgui::BListComputer>(item) && klgui::CBListRoot::GetInstance())
    {
        CBuddyClientSend::RequestWakeOnLan();
    }
}
