#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/boxes/KLSingleton.h"
#include "gui/mainwindow/InterfaceError.h"

class InstantSupportInformation;

namespace klgui
{
class CBListItem;
}

// The interface's door to the contact-list requests. Main thread; the
// completions run on the thread that delivers the contact-list answers, each
// exactly once, unless the request was not sent.
//
// The instant-support requests belong to the support edition and are
// defined with it (gui/edition/instantsupport/).
class BuddyClientSendInterface : public KLSingleton<BuddyClientSendInterface>
{
public:
    static constexpr const char* kInstantSupportErrorDomain =
        "com.kolmarinth.buddyclientsendinterfaceError";
    static constexpr int kQueryFailed = 1;
    static constexpr int kCreateFailed = 2;

    using CreateFinished = std::function<void(std::uint32_t sessionNumber,
                                              const std::optional<klgui::InterfaceError>&)>;
    using QueryFinished = std::function<void(const InstantSupportInformation& info,
                                             const std::optional<klgui::InterfaceError>&)>;

    // A new session in the group; called with the new number, or with 0 and
    // an error of code 2.
    void RequestCreateInstantSupportForGroupWithId(std::uint32_t groupId, bool assignToMe,
                                                   CreateFinished didFinish);
    // The answer arrives as the contact list's instant-support event.
    void RequestQueryInstantSupport(std::uint32_t number);
    // Called with the session's record, or an empty one and an error of
    // code 1.
    void RequestQueryInstantSupport(std::uint32_t number, QueryFinished queryCallback);
    void RequestModifyInstantSupportWithInstantSupportIdString(const std::wstring& sessionCode,
                                                               const std::wstring& customerName,
                                                               const std::wstring& description);
    // Sends the fields that are not empty (the description's line feeds as
    // CR LF); nothing for number 0 or when every field is empty.
    void RequestModifyInstantSupportForInstantSupportId(std::uint32_t number,
                                                        const std::wstring& customerName,
                                                        const std::wstring& customerEmail,
                                                        const std::wstring& description);
    void RequestAssignInstantSupportForSupportId(std::uint32_t number, std::uint32_t accountId);
    void RequestCloseOfInstantSupportSessionForInstantSupportId(std::uint32_t number);

    // --- The contacts (gui/contacts/send/BuddyClientSendInterfaceContacts.cpp).
    void ClearMachineBlackList();
    void RequestChangeNoteOfBuddyWithId(std::uint32_t entryId, const std::wstring& note);
    // Smart access on is the value 6, off 0; answers the value requested.
    std::uint32_t RequestChangeSmartAccessInOfBuddyWithId(std::uint32_t entryId, bool on);
    void RequestChangeOfPasswordOfBuddyWithId(std::uint32_t entryId, const std::wstring& password);
    void RequestRenameOfBuddyWithId(std::uint32_t entryId, const std::wstring& name);
    void RequestSetHadConnectionOfBuddyWithId(std::uint32_t entryId, bool hadConnection);
    // A new group of that name, with expand state 0.
    void RequestAddGroupWithName(const std::wstring& name);
    // A new entry in the group of that ID, or, for ID 0 and a name, in the
    // group of that name.
    void RequestAddBuddyWithQuorlixId(std::uint32_t clientId, std::uint32_t groupId,
                                      const std::wstring& groupName,
                                      const std::wstring& accountName, const std::wstring& alias,
                                      const std::wstring& password, const std::wstring& note,
                                      std::uint32_t smartAccess);
    // Only for a computer entry while a contact tree exists; sends nothing.
    void WakeOnLan(const std::shared_ptr<klgui::CBListItem>& item);
};
