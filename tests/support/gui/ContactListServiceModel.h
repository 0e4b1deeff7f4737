#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"

namespace kltest
{

// The contact-list server's side of the contact list, without a transport:
// each account's groups (with their keys wrapped as the clients send them),
// contacts and computers, and the instant-support cases, answering the
// class-3 requests of a signed-in account as the server does. The loopback
// account service puts it behind the network side; the in-process adapter
// of the gui tests behind the IPC link. Secrets are stored as the clients
// encrypted them: the server reads none.
//
// Online states come from outside: `connected` tells whether a machine ID
// has a connection to the servers, `machinesOf` on which machines an
// account is signed in. A computer is online (state 1) while its machine is
// connected; an account contact has one machine record for each machine
// its account is signed in on. RefreshOnlineStates pushes what changed
// since the account last heard.
//
// Answers are records of type 1: parameter 1 the request number (the
// request's 255), 2 the error code (0 for success) and, for a failure, 14 a
// text. Not thread-safe: the owner serialises the calls.
class ContactListServiceModel
{
public:
    static constexpr std::uint8_t kAnswerType = 1;
    static constexpr std::uint32_t kErrorUnknownItem = 5;
    static constexpr std::uint32_t kErrorNoSuchCase = 7;

    struct Group
    {
        std::uint32_t id = 0;
        klhelper::ByteArrayTuple wrappedKey;
        // 0 not reported, 1 expanded, 2 collapsed.
        std::uint32_t expandState = 2;
    };
    struct Entry
    {
        std::uint32_t entryId = 0;
        std::uint32_t groupId = 0;
        // A computer's machine ID; 0 for an account contact.
        std::uint32_t machineID = 0;
        std::wstring alias;
        // An account contact's account; 0 for a computer.
        std::uint32_t accountID = 0;
        std::wstring accountName;
        klhelper::ByteArrayTuple password;
        klhelper::ByteArrayTuple note;
        std::uint32_t smartAccess = 0;
        bool hadConnection = false;
    };
    // An instant-support case.
    struct Session
    {
        std::uint8_t state = 1;
        std::uint32_t groupId = 0;
        std::wstring validUntil;  // ISO basic form, empty for none
    };
    // One account's list as the server keeps it; groups by name.
    struct AccountList
    {
        std::map<std::wstring, Group> groups;
        std::map<std::uint32_t, Entry> entries;
        std::map<std::uint32_t, Session> sessions;
        std::wstring displayName;
    };
    // A record for the requesting account (answers and its own pushes) or
    // for another signed-in account.
    struct Outgoing
    {
        std::uint32_t accountID = 0;
        klhelper::BCommand record;
    };

    using ConnectedPredicate = std::function<bool(std::uint32_t machineID)>;
    using MachinesOfAccount = std::function<std::vector<std::uint32_t>(std::uint32_t accountID)>;
    using AccountByName = std::function<std::optional<std::uint32_t>(const std::wstring& name)>;

    void SetPresence(ConnectedPredicate connected, MachinesOfAccount machinesOf);
    void SetAccountResolver(AccountByName resolver) { m_resolver = std::move(resolver); }

    // The account's list, made empty on first use.
    AccountList& ListOf(std::uint32_t accountID) { return m_lists[accountID]; }
    // The types Answer knows.
    static bool Handles(std::uint8_t type);
    // Answers a request of the signed-in `accountID`; nothing for a type it
    // does not know, for one in `silentTypes`, and, until ReleaseHeld, for
    // one of `heldTypes`.
    void Answer(std::uint32_t accountID, const klhelper::BCommand& request,
                std::vector<Outgoing>& out);
    // The answers held back so far, in the order of their requests.
    std::vector<Outgoing> ReleaseHeld();

    // The account's whole list in the download form (groups, then each
    // group's entries, then the account contacts' machines), with the
    // online states as they are now, which the account has then heard.
    std::string ListData(std::uint32_t accountID);
    // The list and what a login answer says of it: 15 the list data, 33
    // the display name the account gave itself.
    void AddListTo(std::uint32_t accountID, klhelper::BCommand& loginAnswer);
    // Type-9 pushes to each signed-in account in `accounts` whose contacts'
    // online states changed since it last heard.
    void RefreshOnlineStates(const std::vector<std::uint32_t>& accounts,
                             std::vector<Outgoing>& out);

    // Each account's picture base address as it last set it (parameter 114
    // of its change request): its contacts' records carry it, and a change
    // reaches the accounts that have it as a contact at once.
    std::map<std::uint32_t, std::string> pictureBaseURLs;

    std::set<std::uint8_t> silentTypes;
    std::set<std::uint8_t> heldTypes;
    // Request types answered with this error code.
    std::map<std::uint8_t, std::uint32_t> failingTypes;
    // A create request (129) answered with success but without a number.
    bool createWithoutNumber = false;
    std::uint32_t nextSessionNumber = 12345678;
    std::uint32_t nextGroupId = 700;
    std::uint32_t nextEntryId = 9001;

private:
    // What one account last heard of its contacts: computers' states by
    // entry, account contacts' machines by entry.
    struct Heard
    {
        std::map<std::uint32_t, std::uint32_t> computerStates;
        std::map<std::uint32_t, std::set<std::uint32_t>> machines;
    };

    void AnswerType(std::uint32_t accountID, AccountList& list, const klhelper::BCommand& request,
                    klhelper::BCommand& answer, std::vector<Outgoing>& out);
    void AddContact(std::uint32_t accountID, AccountList& list, const klhelper::BCommand& request,
                    klhelper::BCommand& answer);
    // Keeps the account's new picture address and tells the accounts that
    // have it as a contact (type 25 with the entry and the address).
    void ChangePicture(std::uint32_t accountID, const std::string& url, std::vector<Outgoing>& out);
    std::string PictureOf(std::uint32_t accountID) const;
    std::uint32_t ComputerState(const Entry& entry) const;
    std::set<std::uint32_t> MachinesOf(const Entry& entry) const;
    // Appends the entry's record and, for an account contact, its machines'
    // records, noting what the account heard.
    void WriteEntry(const Entry& entry, std::string& data, Heard& heard) const;

    std::map<std::uint32_t, AccountList> m_lists;
    std::map<std::uint32_t, Heard> m_heard;
    std::vector<Outgoing> m_held;
    ConnectedPredicate m_connected;
    MachinesOfAccount m_machinesOf;
    AccountByName m_resolver;
};

}  // namespace kltest
