#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gui/contacts/BuddyTypes.h"
#include "gui/contacts/CBuddyClientReceive.h"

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

    // A request whose answer goes to `response` instead of the pending
    // table: a command ID in 255 when it has none, class 3, then to the
    // service with the link's reply time-out. Answers the command ID, 0 when
    // nothing was sent (no IPC link; `response` then does not run).
    using ResponseFunction = std::function<void(const klhelper::BCommand&, int status)>;
    static std::uint32_t SendRequestWithResponse(klhelper::BCommand command,
                                                 ResponseFunction response,
                                                 std::uint32_t timeoutSeconds);
    // 156: the group's id and key by its name.
    static std::uint32_t RequestGroupInfoForGroupName(const std::wstring& groupName,
                                                      GroupInfoCallback callback,
                                                      DroppedCallback dropped = {});
    // 10: a new group; its answer raises event 6 for request type 10.
    static std::uint32_t RequestAddGroup(const klbuddytypes::GroupRecord& group,
                                         DroppedCallback dropped = {});
    // 93: stores a group's key (wrapped) with the server.
    static std::uint32_t RequestSetGroupKey(std::uint32_t groupId,
                                            const klhelper::ByteArrayTuple& wrappedKey,
                                            std::function<void(bool success)> callback,
                                            DroppedCallback dropped = {});
    // 18: the complete contact list again.
    static std::uint32_t RequestBuddyList();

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
