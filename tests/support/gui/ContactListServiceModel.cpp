/*
 * Turns an account's request records into answers and pushes, working on lists kept in memory per
 * account. Answer starts from a success record, lets AnswerType change the list or refuse, and
 * queues the answer ahead of the pushes it caused. Written lists and entries also leave a note in
 * m_heard of the online states they carried. RefreshOnlineStates compares the current presence
 * with those notes, pushes only the differences and updates the notes. The presence callbacks
 * should be set before a list is written, because without them computers are written as offline
 * and account contacts get no machines.
 */
#include "tests/support/gui/ContactListServiceModel.h"

#include <algorithm>

#include "tests/support/gui/BuddyListDataWriter.h"

namespace kltest
{

namespace
{

using klhelper::BCommand;

// The class of the answers and pushes built here, whichever request caused them.
constexpr std::uint8_t kAccountClass = 3;

// The request types, as the client sends them.
constexpr std::uint8_t kEndSupportSession = 5;
constexpr std::uint8_t kAddContact = 6;
constexpr std::uint8_t kDeleteContact = 7;
constexpr std::uint8_t kAddGroup = 10;
constexpr std::uint8_t kRenameContact = 13;
constexpr std::uint8_t kChangeAccount = 16;
constexpr std::uint8_t kSendListAgain = 18;
constexpr std::uint8_t kChangeContact = 25;
constexpr std::uint8_t kClientInformation = 32;
constexpr std::uint8_t kClearBlacklist = 55;
constexpr std::uint8_t kSupportAccountLogin = 56;
constexpr std::uint8_t kPartnerNotice = 58;
constexpr std::uint8_t kExpandedGroups = 69;
constexpr std::uint8_t kSetGroupKey = 93;
// The upgrade of an account of the older kind.
constexpr std::uint8_t kUpgradeKeyChain = 102;
constexpr std::uint8_t kUpgradeEntry = 103;
constexpr std::uint8_t kUpgradeGroup = 104;
constexpr std::uint8_t kUpgradeFinished = 105;
constexpr std::uint8_t kCreateCase = 129;
constexpr std::uint8_t kQueryCase = 132;
constexpr std::uint8_t kModifyCase = 134;
constexpr std::uint8_t kGroupInfo = 156;
// Pushed by the server.
constexpr std::uint8_t kCompleteList = 8;
// A pushed change of a contact's properties (18 the entry, then the values).
constexpr std::uint8_t kContactChanged = 25;
// A parameter number, not a record type: it is carried in change requests, list entries, login
// answers and pushes.
constexpr std::uint8_t kPictureBaseURL = 114;
constexpr std::uint8_t kOnlineState = 9;

// Gives a value only when the first half of the pair is 4, so callers can tell a missing number
// from a 0 that was sent. A modify request without 202 leaves the case's group alone, while one
// with 202 = 0 stores 0.
std::optional<std::uint32_t> UInt(const BCommand& command, std::uint8_t number)
{
    const auto value = command.GetParamUInt(number);
    return value.first == 4 ? std::optional<std::uint32_t>(value.second) : std::nullopt;
}

// Starts each answer as a success, which AnswerType leaves alone or turns into a failure through
// Refuse. A request numbered 42 gives 1 = 42 and 2 = 0, so the client can match the answer to its
// request.
BCommand AnswerTo(const BCommand& request)
{
    BCommand answer(ContactListServiceModel::kAnswerType, kAccountClass, nullptr);
    answer.AddParamUInt(1, request.GetParamUInt(BCommand::kParamCommandId).second);
    answer.AddParamUInt(2, 0);
    return answer;
}

// Parameter 2 was already added as 0 by AnswerTo, so this relies on the later value being the one
// that counts. It does not end the request: callers return right after it, before they change the
// contact, group or case they looked for.
void Refuse(BCommand& answer, std::uint32_t code, const std::wstring& text)
{
    answer.AddParamUInt(2, code);
    answer.AddParam(14, text);
}

// Callers pass a local string that is gone before the record is sent, so the bytes must be copied.
// The length comes from size(), so zero bytes inside the data do not cut it short.
klhelper::ByteArrayTuple Bytes(const std::string& data)
{
    return klhelper::ByteArrayTuple::Copy(data.data(), static_cast<std::uint32_t>(data.size()));
}

// Appends to `data` rather than replacing it, so that groups and entries can be strung together
// into one block. The key field is left out for a group without a key instead of being written
// empty.
void WriteGroup(const std::wstring& name, const ContactListServiceModel::Group& group,
                std::string& data)
{
    BuddyListDataWriter record;
    record.Group().U32(17, group.id).Text(10, name).U32(65, group.expandState);
    if (!group.wrappedKey.Empty())
    {
        record.Block(89, group.wrappedKey);
    }
    data += record.Bytes();
}

// Groups are keyed by name, so finding one by id means walking them all. The pointer leads into
// the list's own map and stays valid until that group is erased. `name` is written only when the
// group is found.
const ContactListServiceModel::Group* GroupById(const ContactListServiceModel::AccountList& list,
                                                std::uint32_t id, std::wstring* name = nullptr)
{
    for (const auto& [groupName, group] : list.groups)
    {
        if (group.id == id)
        {
            if (name)
            {
                *name = groupName;
            }
            return &group;
        }
    }
    return nullptr;
}

}  // namespace

// Takes effect at the next list or refresh; nothing is pushed from here. Either callback may be
// empty, which ComputerState and MachinesOf check before calling.
void ContactListServiceModel::SetPresence(ConnectedPredicate connected,
                                          MachinesOfAccount machinesOf)
{
    m_connected = std::move(connected);
    m_machinesOf = std::move(machinesOf);
}

// The gate in front of AnswerType: a new request type needs a label here as well as a case there,
// or Answer drops it silently. A type with a label here and no case there, such as
// kClearBlacklist, is answered with plain success.
bool ContactListServiceModel::Handles(std::uint8_t type)
{
    switch (type)
    {
        case kEndSupportSession:
        case kAddContact:
        case kDeleteContact:
        case kAddGroup:
        case kRenameContact:
        case kChangeAccount:
        case kSendListAgain:
        case kChangeContact:
        case kClientInformation:
        case kClearBlacklist:
        case kSupportAccountLogin:
        case kPartnerNotice:
        case kExpandedGroups:
        case kSetGroupKey:
        case kUpgradeKeyChain:
        case kUpgradeEntry:
        case kUpgradeGroup:
        case kUpgradeFinished:
        case kCreateCase:
        case kQueryCase:
        case kModifyCase:
        case kGroupInfo:
            return true;
        default:
            return false;
    }
}

void ContactListServiceModel::Answer(std::uint32_t accountID, const BCommand& request,
                                     std::vector<Outgoing>& out)
{
    const std::uint8_t type = request.GetCommandType();
    // The client information is a plain notice: nothing answers it.
    if (!Handles(type) || type == kClientInformation || silentTypes.count(type) != 0)
    {
        return;
    }
    BCommand answer = AnswerTo(request);
    // What the request makes the server push goes out after the answer.
    std::vector<Outgoing> pushed;
    // A type set to fail never reaches AnswerType, so the list stays as it was and nothing is
    // pushed.
    const auto failing = failingTypes.find(type);
    if (failing != failingTypes.end())
    {
        Refuse(answer, failing->second, L"refused by the server");
    }
    else
    {
        AnswerType(accountID, ListOf(accountID), request, answer, pushed);
    }
    // Run after the answer has been queued or held, since the client expects the answer to its
    // request before the pushes the request caused.
    const auto pushAfter = [&out, &pushed]
    {
        for (Outgoing& outgoing : pushed)
        {
            out.push_back(std::move(outgoing));
        }
    };
    // Only the answer is held back. The list has already changed and the pushes still go out now,
    // so with kSendListAgain held the complete list arrives before the answer to the request for
    // it.
    if (heldTypes.count(type) != 0)
    {
        m_held.push_back({accountID, std::move(answer)});
        pushAfter();
        return;
    }
    out.push_back({accountID, std::move(answer)});
    pushAfter();
}

// The swap empties m_held, so a second call straight after returns nothing. heldTypes is left as
// it is, and later requests of those types are held again until the test removes them.
std::vector<ContactListServiceModel::Outgoing> ContactListServiceModel::ReleaseHeld()
{
    std::vector<Outgoing> held;
    held.swap(m_held);
    return held;
}

// `answer` comes in as a success, so a plain return means the request succeeded. Records added to
// `out` are pushes, which Answer queues behind the answer.
void ContactListServiceModel::AnswerType(std::uint32_t accountID, AccountList& list,
                                         const BCommand& request, BCommand& answer,
                                         std::vector<Outgoing>& out)
{
    // Looked up once for all the cases that name a contact. A missing 18 becomes 0, which matches
    // no entry numbered from nextEntryId, so those cases refuse it like an unknown contact.
    const std::uint32_t entryId = UInt(request, 18).value_or(0);
    const auto entry = list.entries.find(entryId);
    switch (request.GetCommandType())
    {
        case kAddContact:
            AddContact(accountID, list, request, answer);
            return;
        case kDeleteContact:
            if (entry == list.entries.end())
            {
                Refuse(answer, kErrorUnknownItem, L"no such contact");
                return;
            }
            // Erasing makes `entry` invalid, so the lines below go by the copied entryId. Without
            // them the notes on the deleted contact would stay in m_heard until the next ListData.
            list.entries.erase(entry);
            m_heard[accountID].computerStates.erase(entryId);
            m_heard[accountID].machines.erase(entryId);
            return;
        case kAddGroup:
        {
            const std::wstring name = request.GetParamString(10).second;
            Group group;
            // The number is handed back in 17, because the client needs it for later requests
            // about the group. With the default counter the first group gets 700 and the next 701.
            group.id = nextGroupId++;
            group.wrappedKey = request.GetParam(89);
            group.expandState = UInt(request, 65).value_or(2);
            list.groups[name] = group;
            answer.AddParamUInt(17, group.id);
            answer.AddParam(10, name);
            return;
        }
        case kRenameContact:
            if (entry == list.entries.end())
            {
                Refuse(answer, kErrorUnknownItem, L"no such contact");
                return;
            }
            entry->second.alias = request.GetParamString(9).second;
            return;
        // Display name and picture are changed independently: a parameter that is absent leaves
        // its value as it was.
        case kChangeAccount:
            if (request.HasParam(33))
            {
                list.displayName = request.GetParamString(33).second;
            }
            if (request.HasParam(kPictureBaseURL))
            {
                ChangePicture(accountID, request.GetParamStringA(kPictureBaseURL).second, out);
            }
            return;
        case kSendListAgain:
        {
            // The list travels as a record of its own behind the answer. ListData also resets what
            // the account has heard, so the next refresh is measured against this list. An empty
            // list is sent without parameter 15.
            BCommand complete(kCompleteList, kAccountClass, nullptr);
            complete.AddParamUInt(6, accountID);
            const std::string data = ListData(accountID);
            if (!data.empty())
            {
                complete.AddParam(15, Bytes(data));
            }
            out.push_back({accountID, std::move(complete)});
            return;
        }
        // A partial change: only the values present in the request are replaced, so a request with
        // just 36 changes the note and keeps the password.
        case kChangeContact:
            if (entry == list.entries.end())
            {
                Refuse(answer, kErrorUnknownItem, L"no such contact");
                return;
            }
            if (request.HasParam(35))
            {
                entry->second.password = request.GetParam(35);
            }
            if (request.HasParam(36))
            {
                entry->second.note = request.GetParam(36);
            }
            if (request.HasParam(28))
            {
                entry->second.smartAccess = UInt(request, 28).value_or(0);
            }
            if (request.HasParam(50))
            {
                entry->second.hadConnection = request.GetParamBool(50).second;
            }
            return;
        case kExpandedGroups:
        {
            // Sets the state on the groups whose ids are listed in parameter `number`; ids that
            // match no group are ignored. The ids arrive signed and are cast for the comparison
            // with the unsigned group id.
            const auto mark = [&list](std::uint8_t number, std::uint32_t state, const BCommand& r)
            {
                for (const std::int32_t id : r.GetParamVectorOfInt(number).second)
                {
                    for (auto& group : list.groups)
                    {
                        if (group.second.id == static_cast<std::uint32_t>(id))
                        {
                            group.second.expandState = state;
                        }
                    }
                }
            };
            // With 66 = {700} and 67 = {701}, group 700 becomes expanded and 701 collapsed, while
            // groups in neither list keep their state. An id in both ends up collapsed, because 67
            // is applied second.
            mark(66, 1, request);
            mark(67, 2, request);
            return;
        }
        // An id that matches no group changes nothing and still gets a success answer, whereas
        // kUpgradeGroup refuses it.
        case kSetGroupKey:
            for (auto& group : list.groups)
            {
                if (group.second.id == UInt(request, 17).value_or(0))
                {
                    group.second.wrappedKey = request.GetParam(89);
                }
            }
            return;
        case kUpgradeGroup:
        {
            bool found = false;
            for (auto& group : list.groups)
            {
                if (group.second.id == UInt(request, 17).value_or(0))
                {
                    group.second.wrappedKey = request.GetParam(89);
                    found = true;
                }
            }
            if (!found)
            {
                Refuse(answer, kErrorUnknownItem, L"no such group");
            }
            return;
        }
        // Password and note are both replaced without a presence check, unlike in kChangeContact,
        // so the request has to carry the two together.
        case kUpgradeEntry:
            if (entry == list.entries.end())
            {
                Refuse(answer, kErrorUnknownItem, L"no such contact");
                return;
            }
            entry->second.password = request.GetParam(35);
            entry->second.note = request.GetParam(36);
            return;
        case kGroupInfo:
        {
            // The request gives the group's name in 200 and the answer uses the same number for
            // its id. Parameter 201 is present only if the group has a key.
            const auto group = list.groups.find(request.GetParamString(200).second);
            if (group == list.groups.end())
            {
                Refuse(answer, kErrorUnknownItem, L"no such group");
                return;
            }
            answer.AddParamUInt(200, group->second.id);
            if (!group->second.wrappedKey.Empty())
            {
                answer.AddParam(201, group->second.wrappedKey);
            }
            return;
        }
        case kCreateCase:
            // With createWithoutNumber set, no case is stored and no number is used up, yet the
            // answer remains a success. Otherwise the case starts in state 1 with no expiry, and
            // the first one gets 12345678 by default.
            if (!createWithoutNumber)
            {
                const std::uint32_t number = nextSessionNumber++;
                list.sessions[number] = Session{1, UInt(request, 202).value_or(0), {}};
                answer.AddParamUInt(200, number);
            }
            return;
        case kQueryCase:
        {
            const std::uint32_t number = UInt(request, 200).value_or(0);
            const auto session = list.sessions.find(number);
            if (session == list.sessions.end())
            {
                Refuse(answer, kErrorNoSuchCase, L"no such session");
                return;
            }
            answer.AddParamUInt(200, number);
            answer.AddParamUInt(202, session->second.groupId);
            // Sent as a single raw byte, the width that kModifyCase asks for when it reads 223.
            // The named copy gives AddParam an address to read from.
            const std::uint8_t state = session->second.state;
            answer.AddParam(223, &state, 1);
            if (!session->second.validUntil.empty())
            {
                answer.AddParam(225, session->second.validUntil);
            }
            answer.AddParam(204, std::wstring(L"Customer"));
            return;
        }
        case kModifyCase:
        {
            const auto session = list.sessions.find(UInt(request, 200).value_or(0));
            if (session == list.sessions.end())
            {
                Refuse(answer, kErrorNoSuchCase, L"no such session");
                return;
            }
            // Tests whether the number was sent, not whether it is nonzero, so a group of 0 can be
            // stored. Group and state may be changed separately or together.
            if (const auto group = UInt(request, 202))
            {
                session->second.groupId = *group;
            }
            const auto state = request.GetParamUChar(223);
            if (state.first == 1)
            {
                session->second.state = state.second;
            }
            return;
        }
        // The ids are constants, the same for whichever account asks, and nothing is stored in the
        // list.
        case kSupportAccountLogin:
            answer.AddParamUInt(6, 4001);
            answer.AddParamUInt(22, 4002);
            answer.AddParamUInt(18, 4003);
            return;
        default:
            return;
    }
}

// Checks the group first and then the account, and answers with the same kind of data block as a
// full list. An entry number is taken only after both checks, so a refused request does not use
// one up.
void ContactListServiceModel::AddContact(std::uint32_t accountID, AccountList& list,
                                         const BCommand& request, BCommand& answer)
{
    // Collects the records for parameter 15. The group's record is written before the entry's, so
    // a reader meets the group before the contact that refers to it.
    std::string data;
    Entry entry;
    entry.alias = request.GetParamString(9).second;
    // A group given by id must already exist, and no record is written for it. A group given by
    // name may be new, so its record goes along to tell the client the id.
    if (const auto groupId = UInt(request, 17))
    {
        if (!GroupById(list, *groupId))
        {
            Refuse(answer, kErrorUnknownItem, L"no such group");
            return;
        }
        entry.groupId = *groupId;
    }
    else
    {
        // A new group comes with the contact, and with its key.
        const std::wstring name = request.GetParamString(10).second;
        if (name.empty())
        {
            Refuse(answer, kErrorUnknownItem, L"no group");
            return;
        }
        Group& group = list.groups[name];
        // Operator[] has just created the group if its id is still 0. An existing group keeps its
        // id and key, and the key in the request is then ignored.
        if (group.id == 0)
        {
            group.id = nextGroupId++;
            group.wrappedKey = request.GetParam(89);
        }
        entry.groupId = group.id;
        WriteGroup(name, group, data);
    }
    entry.machineID = UInt(request, 7).value_or(0);
    entry.hadConnection = request.GetParamBool(50).second;
    entry.accountName = request.GetParamString(8).second;
    entry.accountID = UInt(request, 24).value_or(0);
    // The name is looked up only when the request gave neither a machine nor an account number. If
    // the resolver maps the name to 200, the entry becomes a contact of account 200; with no
    // resolver or no match the request is refused below.
    if (entry.machineID == 0 && entry.accountID == 0 && m_resolver)
    {
        entry.accountID = m_resolver(entry.accountName).value_or(0);
    }
    if (entry.machineID == 0 && entry.accountID == 0)
    {
        Refuse(answer, kErrorUnknownItem, L"no such account");
        return;
    }
    entry.smartAccess = UInt(request, 28).value_or(0);
    entry.password = request.GetParam(35);
    entry.note = request.GetParam(36);
    entry.entryId = nextEntryId++;
    list.entries[entry.entryId] = entry;
    // Writing the entry also notes its online state as heard by this account, so the next refresh
    // stays quiet unless the state has changed since.
    WriteEntry(entry, data, m_heard[accountID]);
    answer.AddParamUInt(6, accountID);
    answer.AddParam(15, Bytes(data));
}

// Walks the lists of all accounts, because contacts are stored with their owners and there is no
// index from an account back to them. The address is stored first, so a list written afterwards
// already carries it.
void ContactListServiceModel::ChangePicture(std::uint32_t accountID, const std::string& url,
                                            std::vector<Outgoing>& out)
{
    pictureBaseURLs[accountID] = url;
    for (const auto& [owner, list] : m_lists)
    {
        for (const auto& [id, entry] : list.entries)
        {
            // The account itself learns the outcome from its answer, so an entry for itself in its
            // own list gets no push. An owner with two entries for the account gets two pushes,
            // each with its own entry id.
            if (entry.accountID != accountID || owner == accountID)
            {
                continue;
            }
            BCommand push(kContactChanged, kAccountClass, nullptr);
            push.AddParamUInt(18, id);
            // An empty address has to be sent too, since it is how the owners learn that the
            // picture was taken away.
            push.AddParamKeepEmpty(kPictureBaseURL, url);
            out.push_back({owner, std::move(push)});
        }
    }
}

std::string ContactListServiceModel::PictureOf(std::uint32_t accountID) const
{
    const auto found = pictureBaseURLs.find(accountID);
    return found == pictureBaseURLs.end() ? std::string() : found->second;
}

// Gives 1 for a connected machine and 0 otherwise, including when no predicate is set.
std::uint32_t ContactListServiceModel::ComputerState(const Entry& entry) const
{
    return m_connected && m_connected(entry.machineID) ? 1 : 0;
}

// The set drops repeated machine ids and puts them in order, so a machine reported twice gives one
// record and one push. Computers have no account number and get an empty set.
std::set<std::uint32_t> ContactListServiceModel::MachinesOf(const Entry& entry) const
{
    if (!m_machinesOf || entry.accountID == 0)
    {
        return {};
    }
    const std::vector<std::uint32_t> machines = m_machinesOf(entry.accountID);
    return {machines.begin(), machines.end()};
}

// `heard` is handed in by the caller, which lets this method stay const while it notes what was
// written. Fields that have no value are left out rather than written empty.
void ContactListServiceModel::WriteEntry(const Entry& entry, std::string& data, Heard& heard) const
{
    BuddyListDataWriter record;
    record.Entry().U32(18, entry.entryId).U32(17, entry.groupId).Text(9, entry.alias);
    if (entry.machineID != 0)
    {
        record.U32(7, entry.machineID);
        const std::uint32_t state = ComputerState(entry);
        record.U32(25, state);
        heard.computerStates[entry.entryId] = state;
    }
    if (entry.accountID != 0)
    {
        record.U32(24, entry.accountID).Text(8, entry.accountName);
    }
    record.U32(28, entry.smartAccess).Flag(50, entry.hadConnection);
    const std::string picture = entry.accountID != 0 ? PictureOf(entry.accountID) : std::string();
    if (!picture.empty())
    {
        record.Field(kPictureBaseURL, picture);
    }
    if (!entry.password.Empty())
    {
        record.Block(35, entry.password);
    }
    if (!entry.note.Empty())
    {
        record.Block(36, entry.note);
    }
    // Must stay last, because Machine() begins a further record and entry fields added after it
    // would no longer belong to the entry. Machines 300 and 301 give two records that repeat the
    // entry id in 18 and carry the machine in both 7 and 26.
    if (entry.accountID != 0)
    {
        const std::set<std::uint32_t> machines = MachinesOf(entry);
        for (const std::uint32_t machine : machines)
        {
            record.Machine().U32(18, entry.entryId).U32(7, machine).U32(26, machine).U32(39, 1);
        }
        // Noted even when the set is empty, and it is the same set that was written, so a machine
        // signing in later counts as new.
        heard.machines[entry.entryId] = machines;
    }
    data += record.Bytes();
}

// Not a plain read: it replaces everything the account has heard, so calling it just to look at
// the list swallows changes the next refresh would have pushed. Entries come in order of their
// ids, each followed directly by its own machines. A list without groups and entries gives an
// empty string.
std::string ContactListServiceModel::ListData(std::uint32_t accountID)
{
    const AccountList& list = ListOf(accountID);
    Heard& heard = m_heard[accountID];
    heard = Heard();
    std::string data;
    for (const auto& [name, group] : list.groups)
    {
        WriteGroup(name, group, data);
    }
    for (const auto& [id, entry] : list.entries)
    {
        WriteEntry(entry, data, heard);
    }
    return data;
}

// ListData is called once and its result kept, since it resets the heard states. Values that are
// empty are left out of the answer, so a fresh account's login answer is unchanged.
void ContactListServiceModel::AddListTo(std::uint32_t accountID, BCommand& loginAnswer)
{
    const std::string data = ListData(accountID);
    if (!data.empty())
    {
        loginAnswer.AddParam(15, Bytes(data));
    }
    if (!ListOf(accountID).displayName.empty())
    {
        loginAnswer.AddParam(33, ListOf(accountID).displayName);
    }
    if (!PictureOf(accountID).empty())
    {
        loginAnswer.AddParam(kPictureBaseURL, PictureOf(accountID));
    }
}

// What is pushed is noted as heard at the same time, so a second call with unchanged presence adds
// nothing. Accounts not in `accounts` keep their old notes and get the difference when they are
// next included.
void ContactListServiceModel::RefreshOnlineStates(const std::vector<std::uint32_t>& accounts,
                                                  std::vector<Outgoing>& out)
{
    for (const std::uint32_t accountID : accounts)
    {
        Heard& heard = m_heard[accountID];
        for (const auto& item : ListOf(accountID).entries)
        {
            const std::uint32_t id = item.first;
            const Entry& entry = item.second;
            if (entry.machineID != 0)
            {
                const std::uint32_t state = ComputerState(entry);
                const auto known = heard.computerStates.find(id);
                // An entry with no note, such as one a test put in through ListOf after the last
                // list was written, is pushed whatever its state.
                if (known != heard.computerStates.end() && known->second == state)
                {
                    continue;
                }
                heard.computerStates[id] = state;
                BCommand push(kOnlineState, kAccountClass, nullptr);
                push.AddParamUInt(18, id);
                push.AddParamUInt(24, 0);
                push.AddParamUInt(7, entry.machineID);
                push.AddParamUInt(25, state);
                out.push_back({accountID, std::move(push)});
                // Ends the handling of computers; an entry with a machine number is never compared
                // by account below.
                continue;
            }
            // An account contact's machines that came (25 other than 1) and
            // went (25 = 1).
            const std::set<std::uint32_t> now = MachinesOf(entry);
            // A reference into the notes, created empty for an entry not heard of yet, so all its
            // current machines then count as having come.
            std::set<std::uint32_t>& before = heard.machines[id];
            const auto push = [&](std::uint32_t machine, std::uint32_t state)
            {
                BCommand change(kOnlineState, kAccountClass, nullptr);
                change.AddParamUInt(18, id);
                change.AddParamUInt(24, entry.accountID);
                change.AddParamUInt(7, machine);
                change.AddParamUInt(26, machine);
                change.AddParamUInt(25, state);
                out.push_back({accountID, std::move(change)});
            };
            // With {300, 301} before and {301, 302} now, this loop pushes 302 with state 0 and the
            // next one pushes 300 with state 1; 301 is in both sets and causes nothing.
            for (const std::uint32_t machine : now)
            {
                if (before.count(machine) == 0)
                {
                    push(machine, 0);
                }
            }
            for (const std::uint32_t machine : before)
            {
                if (now.count(machine) == 0)
                {
                    push(machine, 1);
                }
            }
            // Only after both loops: `before` refers to the stored note, and updating it earlier
            // would hide the machines that went.
            before = now;
        }
    }
}

}  // namespace kltest
