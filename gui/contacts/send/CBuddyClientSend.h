#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/tree/BuddyTypes.h"
#include "gui/contacts/tree/CBListRoot.h"

namespace klgui
{

// The sending half of the contact-list client: builds the requests of
// command class 3, registers each tracked one for its answer with the
// receiver and sends it to the service over the IPC link. Stateless; any
// thread. Every request answers its request number, or 0 when nothing was
// sent (a refused precondition, no IPC link); callers read 0 as not sent,
// and then no callback of theirs runs.
class CBuddyClientSend
{
public:
    using GroupInfoForGroupName = klbuddytypes::GroupInfoForGroupName;
    using GroupInfoCallback = decltype(PendingCallbacks::groupInfo);
    using CreateCallback = decltype(PendingCallbacks::created);
    using QueryCallback = decltype(PendingCallbacks::queried);
    using DroppedCallback = std::function<void()>;

    // Fields of the modify request's change mask.
    static constexpr std::uint32_t kModifyGroup = 0x2;
    static constexpr std::uint32_t kModifyWaitingMessage = 0x4;
    static constexpr std::uint32_t kModifyCustomerName = 0x8;
    static constexpr std::uint32_t kModifyCustomerEmail = 0x10;
    static constexpr std::uint32_t kModifySummary = 0x20;
    static constexpr std::uint32_t kModifyAssignedAccount = 0x100;
    static constexpr std::uint32_t kModifyState = 0x800;

    // The common send: request number from parameter 255 or a new one,
    // registration, 249 = 3 and 254 = 3, then to the service (mask 1).
    static std::uint32_t SendRequest(klhelper::BCommand command, bool report,
                                     PendingCallbacks callbacks);

    // The second send path, for callers that wait on the link itself (the
    // message layer, the manager forwards): a command ID in 255 when it has
    // none, class 3, then to the service with the link's reply time-out; not
    // registered, 249 untouched. Answers the command ID, 0 when nothing was
    // sent (no IPC link; `response` then does not run).
    using ResponseFunction = std::function<void(const klhelper::BCommand&, int status)>;
    static std::uint32_t SendWithCallback(klhelper::BCommand command, ResponseFunction response,
                                          std::uint32_t timeoutSeconds);
    // 156: the group's id and key by its name.
    static std::uint32_t RequestGroupInfoForGroupName(const std::wstring& groupName,
                                                      GroupInfoCallback callback,
                                                      DroppedCallback dropped = {});
    // 10: a new group with a new key when the account uses group keys; its
    // answer raises event 6 for request type 10. Not during an upgrade; not
    // for a group-key account without its encryption.
    static std::uint32_t RequestAddGroup(const klbuddytypes::GroupRecord& group,
                                         DroppedCallback dropped = {});
    // 93: stores a group's key (wrapped) with the server.
    static std::uint32_t RequestSetGroupKey(std::uint32_t groupId,
                                            const klhelper::ByteArrayTuple& wrappedKey,
                                            std::function<void(bool success)> callback,
                                            DroppedCallback dropped = {});
    // 18: the complete contact list again.
    static std::uint32_t RequestBuddyList();

    // --- Requests on the contacts. Those marked "not during an upgrade"
    // send nothing (and answer 0) while the account's contact data are
    // being upgraded.

    // 6: a new contact (account ID or name) or computer (Quorlix ID) in the
    // group of that ID, else in the first group of that name (letter case
    // ignored; with `syncOnly` only mirrored groups count), else in a new
    // group of that name. The note and password leave encrypted; the
    // record's password is cleared afterwards. Not during an upgrade.
    static std::uint32_t RequestAddBuddy(std::uint32_t clientId, const std::wstring& accountName,
                                         std::uint32_t accountId, const std::wstring& alias,
                                         const std::wstring& groupName, std::uint32_t groupId,
                                         klbuddytypes::ContactRecord& properties, bool syncOnly);
    // 7: deletes the entry; its confirmation names the deleted contact or
    // computer in events 28 and 29.
    static std::uint32_t RequestDeleteBuddy(std::uint32_t entryId, DroppedCallback dropped = {});
    // 13: a new alias.
    static std::uint32_t RequestRenameBuddy(std::uint32_t entryId, const std::wstring& alias);
    // 25: the computer's password, encrypted for its group; also to the
    // manager process when that one is connected. Not sent for an entry
    // the tree does not know. Not during an upgrade.
    static std::uint32_t RequestChangeBuddyPassword(std::uint32_t entryId,
                                                    const std::wstring& password);
    // 25: whether this machine had a connection to the entry (property 50);
    // a time-out of it is not reported.
    static std::uint32_t RequestSetHadConnection(std::uint32_t entryId, bool hadConnection);
    // 25: the smart-access value.
    static std::uint32_t RequestChangeSmartAccess(std::uint32_t entryId, std::uint32_t value);
    // 25: the note, encrypted for the entry's group. Not sent for an entry
    // the tree does not know. Not during an upgrade.
    static std::uint32_t RequestChangeNote(std::uint32_t entryId, const std::wstring& note);
    // 16: the own account's fields that are given (the lists when not
    // empty). The tree sends its account changes through it.
    static std::uint32_t RequestChangeAccount(const CBListRoot::AccountChange& change);
    // 69: the groups whose expand state here differs from the server's;
    // nothing when there are none or the account is not signed in.
    static std::uint32_t UpdateExpandedGroups();
    // 69 with the tree's two lists: opened and closed group IDs.
    static std::uint32_t UpdateExpandedGroups(const std::vector<std::uint32_t>& expanded,
                                              const std::vector<std::uint32_t>& collapsed);
    // Gives the tree its senders of account changes, expand states and the
    // had-a-connection flag.
    static void ConnectTreeSenders(CBListRoot& root);
    // 55: clears the machines blocked for this machine.
    static std::uint32_t RequestClearMachineBlacklist();
    // 32: this client's ID and features, untracked, straight to the service.
    static std::uint32_t SendClientInfo(bool withHiddenOnlineState);
    // The account's password: through the signed-in account, only for an
    // account with group keys and while no upgrade runs. The account keeps
    // the new password; a failure's text is shown in an error box. Sends
    // no contact-list command: 0.
    static std::uint32_t RequestChangeAccountPassword(const std::wstring& newPassword,
                                                      const std::wstring& oldPassword);
    // Sends nothing: the contact list has no wake-up request. 0.
    static std::uint32_t RequestWakeOnLan();

    // 129: a new instant-support session in the group, with a new random
    // session password; not sent for group id 0.
    static std::uint32_t RequestCreateInstantSupport(std::uint32_t groupId, bool assignToMe,
                                                     CreateCallback callback,
                                                     DroppedCallback dropped = {});
    // 132: not sent for number 0. Without a callback the record is raised
    // as event 23.
    static std::uint32_t QueryInstantSupport(std::uint32_t number, QueryCallback callback = {},
                                             DroppedCallback dropped = {});
    // 134: the record's number and the fields the mask selects; not sent
    // when the number or the mask is 0.
    static std::uint32_t RequestModifyInstantSupport(const klhelper::InstantSupportData& data,
                                                     std::uint32_t mask);

    // 56: signs this machine in as the partner account's temporary contact;
    // not sent (an error logged) while the machine ID is 0.
    static std::uint32_t PockethelpAccountLogin();
    // 58: the temporary contact's new display name.
    static std::uint32_t PockethelpPartnerNotice(const std::wstring& displayName,
                                                 std::uint32_t accountId,
                                                 std::uint32_t partnerContactId);
    // 5: ends the temporary contact's session.
    static std::uint32_t EndPockethelpAccountSession(std::uint32_t accountId,
                                                     std::uint32_t sessionId);

    // This machine's ID, the setting "ClientIdOfSession".
    static std::uint32_t GetOwnQuorlixID();
    // "CPH_DisplayName", or the machine ID in decimal when it is empty.
    static std::wstring TemporaryContactDisplayName(const std::wstring& displayName);
};

}  // namespace klgui
