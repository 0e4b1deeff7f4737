#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/threads/ProcessWideInstance.h"
#include "core/threads/SignalConnectionDeclarations.h"
#include "gui/contacts/tree/BuddyTypes.h"

namespace klgui
{

class GuiTimerSource;
struct BuddyEventPayload;

// What a tracked request waits for: the result callback of its type (the
// others stay empty) and, for every type, what runs when the answer is given
// up after the response time-out.
struct PendingCallbacks
{
    // 156: the response, the group id (0 on error) and whether the group's
    // key is available to this client.
    std::function<void(const klbuddytypes::BuddyResponse&,
                       const klbuddytypes::GroupInfoForGroupName&, bool keyAvailable)>
        groupInfo;
    // 129: the response and the new instant-support number (0 on error).
    std::function<void(const klbuddytypes::BuddyResponse&, std::uint32_t number)> created;
    // 132: the response and the record (empty on error).
    std::function<void(const klbuddytypes::BuddyResponse&, const klhelper::InstantSupportData&)>
        queried;
    // 93: whether the group key was stored.
    std::function<void(bool success)> groupKeySet;
    // 10: the key made for the new group (wrapped), imported when the
    // server confirms the group.
    klhelper::ByteArrayTuple newGroupKey;
    // 108: success, the value of parameter 202 and the block of 201.
    std::function<void(bool success, std::uint32_t value, const klhelper::ByteArrayTuple& block)>
        publicKey;
    // 128: success and the members' public keys in the answer's order.
    struct MemberPublicKey
    {
        std::uint32_t memberId = 0;
        klhelper::ByteArrayTuple publicKey;
    };
    std::function<void(bool success, const std::vector<MemberPublicKey>& keys)> memberKeys;
    // 149: success, the entry id and its group id ({0, 0} on failure).
    std::function<void(bool success, const klbuddytypes::TwoValues& entryAndGroup)> moved;
    // 7: who the deleted entry was, for the events of a confirmed delete.
    struct DeletedEntry
    {
        std::uint32_t accountId = 0;  // a contact's account
        std::uint32_t clientId = 0;   // a computer's Quorlix ID
    };
    DeletedEntry deleted;
    // The answer was given up (the response time-out, or the pending table
    // was reset). When set, it is the request's one failure call; without
    // it the result callback above hears its failure form instead. Without
    // either, a waiting caller would never hear of its request again.
    std::function<void()> dropped;
};

// The receiving half of the contact-list client: the dispatch of received
// class-3 commands, the table of requests waiting for their answers with
// its one response timer, and the process-wide signal through which the
// contact list announces what happened.
//
// Threads: commands and time-outs are handled on the main thread (the
// timer source given to Initialize decides where the time-out runs; the
// application gives the main loop's). Slots run synchronously in the
// emitting thread, in connection order; a slot may disconnect itself. The
// table is guarded by its own lock, which is never held while a callback or
// slot runs, so callbacks may send the next request.
class CBuddyClientReceive : public klhelper::ProcessWideInstance<CBuddyClientReceive>
{
public:
    // The events of the signal; the comment names each payload's type, one
    // of BuddyEventPayload's.
    enum eCmd : int
    {
        BC_INSERT_BUDDY = 0,    // klbuddytypes::EntryRecord
        BC_INSERT_GROUP = 1,    // std::uint32_t group id
        BC_ADD_MACHINE = 2,     // klbuddytypes::MachineRecord
        BC_REMOVE_MACHINE = 3,  // klbuddytypes::ThreeValues: entry, Quorlix ID, machine
        BC_CLEAR = 4,
        BC_STATE = 5,             // klbuddytypes::ComputerStateRecord
        BC_ACCOUNT_RESPONSE = 6,  // klbuddytypes::BuddyResponse
        BC_REMOVE_BUDDY = 7,      // std::uint32_t entry id
        BC_REMOVE_GROUP = 8,      // std::uint32_t group id
        BC_MOVE_BUDDY = 9,        // klbuddytypes::MoveRecord
        BC_RENAME = 10,           // klbuddytypes::RenameRecord
        BC_PROPERTY = 11,         // klbuddytypes::ItemPropertyRecord; null after a batch
        BC_MACHINE_STATE = 12,    // klbuddytypes::TwoValues: machine, state
        BC_ACCOUNT_PROPERTY = 13,
        BC_WAIT_FOR_RESPONSE = 14,         // bool: a tracked request is outstanding
        BC_BLOCK_REFRESH = 15,             // bool: true while a downloaded list is applied
        BC_TEMPORARY_PARTNER_ANSWER = 16,  // klbuddytypes::ThreeValues: account, session, entry
        BC_NOTIFICATIONS_CHANGED = 17,
        BC_SELECT_LAST_BUDDY = 18,  // std::uint32_t entry id
        BC_GROUP_MEMBER_LIST = 19,  // klbuddytypes::SharedGroupMemberList, by group
        BC_ACCOUNT_PK_RECEIVED = 20,
        BC_GROUP_SHARED_STATUS = 21,      // std::uint32_t group id
        BC_MEMBER_LIST = 22,              // klbuddytypes::SharedGroupMemberList, by parameter 200
        BC_INSTANT_SUPPORT_CHANGED = 23,  // klhelper::InstantSupportData
        BC_COMPANY_RIGHTS = 27,           // std::uint32_t: the rights held before
        BC_CONTACT_DELETED = 28,          // std::uint32_t account id
        BC_COMPUTER_DELETED = 29,         // std::uint32_t Quorlix ID
        BC_REFRESH_MRU = 30,
    };
    // The payload (BuddyEventPayload.h) lives only during the call; empty for
    // events without one.
    using Slot = std::function<void(eCmd event, const BuddyEventPayload& payload)>;

    // The response time-out of the pending table: restarted by every
    // request, it gives up every answer still missing when it fires.
    static constexpr std::int64_t kResponseTimeoutMilliseconds = 10000;
    // The error code of the answer that a request given up hears in its
    // result callback (the server's own codes are small numbers).
    static constexpr std::uint32_t kResponseGivenUp = 0xFFFFFFFFu;

    static void Create() { GetInstance(); }

    // Takes the timer source of the response time-out; a second call does
    // nothing.
    static void Initialize(std::shared_ptr<GuiTimerSource> timers);
    // Cancels the timer, forgets the pending requests without calling them
    // and disconnects every slot.
    static void Shutdown();

    static boost::signals2::connection ConnectBuddyCommandReceived(Slot slot);
    static void RaiseEvent(eCmd event, const BuddyEventPayload& payload);
    // An event without a payload.
    static void RaiseEvent(eCmd event);

    // A received class-3 command.
    static void ProcessCommand(const klhelper::BCommand& command);

    // Message kind (parameter 7 of a type-31 message) of a contact's online
    // notification.
    static constexpr unsigned kOnlineNotification = 15;
    // A contact's online notification: the sender's ID (parameter 3) and
    // its instant-support flag (parameter 37) go to the restore of
    // interrupted sessions on the main thread; a sender ID of 0 is logged
    // and dropped. False for a message of another kind.
    static bool ReceivedOnlineNotification(const klhelper::BCommand& message);

    // Message kind of a server (master) message.
    static constexpr unsigned kMasterMessage = 6;
    // A master message goes to the server message layer: mode 1 (parameter
    // 30) to be stored, mode 2 to be shown now; another mode or none is
    // logged. False for a message of another kind.
    static bool ReceivedMasterMessage(const klhelper::BCommand& message);

    // Remembers a request until its answer or the time-out.
    static void RegisterPendingRequest(std::uint32_t requestNumber, std::uint8_t requestType,
                                       bool report, std::uint32_t entryId,
                                       PendingCallbacks callbacks);
    // A response of type 1, 21, 22, 57, 130, 133, 139 or 157.
    static void ReceivedAccountResponse(const klhelper::BCommand& response);
    // Type 82: the server no longer knows the account's session. Signs the
    // account in again, but only while requests wait for answers.
    static void ReceivedAccountSessionIdNotFound();
    // Cancels the timer, empties the table (each removed request hears its
    // failure once) and sets "ExtCommunicationEnabled" to false.
    static void ResetPendingRequests();
    // As a login answer empties the table: the timer cancelled, each
    // removed request told its failure once, no event and no setting.
    static void DropPendingRequests();
    static std::size_t PendingRequestCount();

    // --- The downloaded contact list and the group keys (main thread).
    // Reads the list data of a list command (6, 8, 111, a login answer)
    // into the tree, between BC_BLOCK_REFRESH true and false, with the
    // groups' keys imported or made and the contacts' secrets decrypted;
    // a malformed field ends the reading and keeps what was read before.
    // `complete`: the whole list (type 8, login answers); `selectLast`: the
    // last entry read is to be selected.
    static void UpdateBuddylist(const klhelper::BCommand& command, bool complete, bool selectLast);
    // A group added by the server (types 10 and 112), with its key.
    static void ReceivedAddGroup(const klhelper::BCommand& command);
    // A group's key stored at the server by another client (type 93).
    static void ReceivedSetGroupKey(const klhelper::BCommand& command);
    // The IPC process type of the manager process, to which the list is
    // mirrored while "ExtCommunicationEnabled" is set.
    static constexpr std::uint32_t kManagerProcessType = 16;

    // --- Pushed changes, messages to this client and the manager process's
    // edits (main thread).
    // Handles a pushed command of one of those types; false for another
    // type. Commands of the manager process (43 to 47, 41) are acted on only
    // when the link names that process as their sender (parameter 243); the
    // same types pushed through the server are logged and ignored.
    static bool ReceivedPushedCommand(const klhelper::BCommand& command);
    // A message to this client (type 31) of a kind other than the online
    // notification and the master message.
    static void ReceivedMessageToClient(const klhelper::BCommand& message);

    // --- The account's login answer (any thread; processed on the main
    // thread): the pending requests dropped, the account properties
    // replaced, the list reloaded.
    // `password`: of a password sign-in, for the upgrade of an account of
    // the older kind.
    static void ReceivedLoginResponse(const klhelper::BCommand& answer,
                                      const std::wstring& password = {});
    // Reads parameter 211's "YYYYMMDDTHHMMSS"; empty with `reason` set
    // when it is not that.
    static std::optional<boost::posix_time::ptime> ReadLoginTime(const std::string& text,
                                                                 std::string& reason);
    // The client's announced feature bit under which a login answer may
    // upgrade the account's contact data to group keys.
    static constexpr std::uint32_t kAccountUpgradeFeature = 0x80000;
    // Where a login answer asks for the account upgrade: `resume` false for
    // a new one (the account has its key chain), true to continue one (the
    // chain is made from `password`). The root keeps the upgrade; it starts
    // once the list is read.
    static void StartAccountUpgrade(bool resume, const klbuddytypes::tAccountProperties& account,
                                    const std::wstring& password);

private:
    static void ResponseTimeout(std::uint32_t requestNumber);
};

}  // namespace klgui
