#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/bytes/ByteArray.h"
#include "core/identity/ParticipantIdentifier.h"
#include "core/threads/SignalConnectionDeclarations.h"
#include "core/wire/BCommand.h"

namespace klhelper
{

namespace PendingParticipantChangeEnums
{
// What a pending-participant command does; any other number becomes the
// entry's state.
enum Action : std::uint32_t
{
    Add = 1,
    Remove = 2,
    Accept = 3,
    Deny = 4,
};
}  // namespace PendingParticipantChangeEnums
}  // namespace klhelper

namespace klclientbase
{

class CParticipantManagerBase;

// One participant waiting for admission.
struct PendingParticipant
{
    std::wstring name;
    // 1 while waiting, else the last action applied (3 accepted, 4 denied).
    std::int32_t state = 1;
    std::int32_t accountID = 0;
    std::string pictureBaseURL;
};

// The participants that asked to join a meeting and were neither admitted
// nor refused, kept alike on both sides from the pending-participant
// commands (sub-type 236) of the participant manager that owns the list.
// The list reports its changes only while enabled, that is while the own
// participant may admit others; enabling replays the waiting entries and
// disabling withdraws every entry from the listeners.
//
// Any thread: commands arrive on the thread that applies them (the IPC
// side on the interface, the I/O worker on the network side). Signals are
// raised after the list's mutex is released, in that thread; a slot may
// apply further commands to the list but must not destroy the owner.
class PendingParticipantsList
{
public:
    using AddedSlot =
        std::function<void(const klhelper::ParticipantIdentifier&, const PendingParticipant&)>;
    using RemovedSlot = std::function<void(const klhelper::ParticipantIdentifier&)>;
    using ChangedSlot = std::function<void(const klhelper::ParticipantIdentifier&,
                                           klhelper::PendingParticipantChangeEnums::Action)>;

    // `owner` validates and distributes each command; it must outlive the
    // list (it holds the list).
    explicit PendingParticipantsList(CParticipantManagerBase& owner);
    ~PendingParticipantsList();
    PendingParticipantsList(const PendingParticipantsList&) = delete;
    PendingParticipantsList& operator=(const PendingParticipantsList&) = delete;

    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled; }

    // Applies one pending-participant command; false when the owner refused
    // it, for a duplicate add, the removal of an unknown participant or a
    // state change of an unknown one.
    bool PendingParticipantChanged(klhelper::BCommand command);
    // Decisions; nothing happens while the list is disabled.
    void Accept(const klhelper::ParticipantIdentifier& identifier);
    void Deny(const klhelper::ParticipantIdentifier& identifier);

    static klhelper::BCommand BuildPendingParticipantCommand(
        std::uint32_t action, const klhelper::ParticipantIdentifier& identifier,
        const std::wstring& name, std::uint32_t param203, std::uint32_t accountID,
        const klhelper::ByteArray& pictureRecord);
    // One add command per waiting entry, ascending by identifier.
    std::vector<klhelper::BCommand> GetPendingAddCommands() const;

    // The picture record: a serialised type-1 command whose parameter 100
    // holds the URL's characters. Decoding anything else gives "".
    static klhelper::ByteArray EncodePictureURL(const std::string& url);
    static std::string DecodePictureURL(const klhelper::ByteArray& record);

    boost::signals2::connection ConnectAdded(const AddedSlot& slot);
    boost::signals2::connection ConnectRemoved(const RemovedSlot& slot);
    boost::signals2::connection ConnectChanged(const ChangedSlot& slot);

    bool IsAutoAccepted(const klhelper::BCommand& addCommand) const;
    bool IsOnAutoAcceptList(std::uint32_t value, bool account) const;
    void RemoveAutoAcceptId(std::uint32_t value, bool account);

private:
    struct Signals;

    void Decide(const klhelper::ParticipantIdentifier& identifier,
                klhelper::PendingParticipantChangeEnums::Action action);
    bool AddEntry(const klhelper::BCommand& command,
                  const klhelper::ParticipantIdentifier& identifier);

    CParticipantManagerBase& m_owner;
    // Read without the mutex, as a plain flag: a change races only with the
    // signals of a command being applied at that moment.
    bool m_enabled = false;
    std::map<klhelper::ParticipantIdentifier, PendingParticipant> m_entries;
    mutable std::mutex m_entriesMutex;
    std::unique_ptr<Signals> m_signals;
    mutable std::mutex m_autoAcceptMutex;
    // Compared with the high half of a joining participant's identifier and
    // with its account ID. Nothing in this system fills them.
    std::set<std::uint32_t> m_autoAcceptIDs;
    std::set<std::uint32_t> m_autoAcceptAccountIDs;
};

}  // namespace klclientbase
