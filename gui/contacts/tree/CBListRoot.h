#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "gui/contacts/account/AccountBackend.h"
#include "gui/contacts/tree/BuddyTypes.h"
#include "gui/contacts/tree/CBListGroup.h"
#include "gui/mainwindow/CBListItem.h"
#include "gui/mainwindow/meetings/ScheduledMeetingServices.h"

namespace klencrypt
{
class BuddyDataEncryption;
}

namespace klinterprocessbase
{
class InterProcessBase;
}

namespace klbuddytypes
{
struct ComputerStateRecord;
struct ConnectionPropertyRecord;
struct ItemPropertyRecord;
struct MachineStateRecord;
struct MoveRecord;
struct RenameRecord;
}  // namespace klbuddytypes

namespace klgui
{

struct BuddyEventPayload;

class BListComputer;
class BListContact;
class IpcBuddyCommandHandler;
class UpgradeAccount;

// Whether the contact list is signed in (the setting "BuddyLoginState") is
// klgui::IsBuddyListLoggedIn of BuddyListLoginState.h.

// The root of the contact tree of the signed-in account: groups below it,
// contacts and computers in the groups, the machines a contact is signed in
// on below the contact. It answers the look-ups by entry, group, client
// (numeric) and machine ID, applies the changes the contact-list client
// derives from the server's commands, encrypts and decrypts the account's
// contact data for a group, and keeps the account's properties. The account
// tells it each session it signs in and out (ILegacyBuddyList).
//
// Requests to the server go through the senders the application connects
// (the contact-list client's requests); without one, the root logs that it
// cannot send and answers 0. Senders and hooks run on the calling thread
// with no lock of the root held: they may call the root again, but must not
// release its last owner.
//
// Threads: any. The tree's children are under each item's locks (see
// CBListItem); the account properties, the account reference, the senders
// and the pending response connection are under the root's own mutex, never
// held while calling out; the encryption and upgrade references are read
// and replaced atomically. Changes are applied by the contact-list client on
// the main thread; readers (the login, the IPC handler, the name cache) may
// run elsewhere.
class CBListRoot : public CBListItem, public klguibackend::Detail::ILegacyBuddyList
{
public:
    static constexpr const wchar_t* kUnknownUser = L"<unknown user>";

    // The parts of an account change that differ from the stored
    // properties; an unchanged part is empty (null options, no value).
    struct AccountChange
    {
        std::optional<std::wstring> displayName;
        std::optional<std::wstring> eMail;
        std::shared_ptr<klbuddytypes::AccountOptions> options;
        std::vector<std::wstring> addedBlocked;
        std::vector<std::wstring> removedBlocked;
        std::optional<std::string> pictureBaseURL;
    };
    // Sends the account change (request type 16); answers the request
    // number, 0 when nothing went out.
    using ChangeAccountSender = std::function<std::uint32_t(const AccountChange&)>;
    // Sends the group IDs opened and closed here (command 69).
    using ExpandedGroupsSender = std::function<std::uint32_t(
        const std::vector<std::uint32_t>& expanded, const std::vector<std::uint32_t>& collapsed)>;
    // Tells the server that this entry had a connection (property 50 = 1).
    using HadConnectionSender = std::function<std::uint32_t(std::uint32_t entryID)>;
    // Reads the final login answer into the tree and the properties.
    // With the password of a password sign-in (empty after a token sign-in),
    // with which an account of the older kind gets its key chain.
    using LoginResponseHandler = std::function<void(const std::shared_ptr<klhelper::BCommand>&,
                                                    const std::wstring& password)>;

    // Expandable and expanded, like a group. Make it with Create.
    CBListRoot();
    ~CBListRoot() override;

    std::uint32_t GetType() const override { return TypeRoot; }
    // The root is never copied.
    std::shared_ptr<CBListItem> Clone(const std::shared_ptr<CBListItem>&,
                                      const ChildFilter*) const override
    {
        return nullptr;
    }

    // A new root with its IPC command handler (CreateIpcCommandHandler).
    static std::shared_ptr<CBListRoot> Create(
        std::shared_ptr<klinterprocessbase::InterProcessBase> endpoint = nullptr);
    // Makes the handler of the contact-list IPC commands and registers it at
    // `endpoint`, the process-wide endpoint when null; without an endpoint
    // the root has none. The root only keeps it alive.
    void CreateIpcCommandHandler(
        std::shared_ptr<klinterprocessbase::InterProcessBase> endpoint = nullptr);
    bool HasCommandHandler() const;

    // The process-wide root: empty before the contact list starts and after
    // the shutdown released it.
    static std::shared_ptr<CBListRoot> GetInstance();
    static void SetInstance(std::shared_ptr<CBListRoot> root);

    // --- Senders and hooks the application connects (empty disconnects).
    void SetChangeAccountSender(ChangeAccountSender sender);
    void SetExpandedGroupsSender(ExpandedGroupsSender sender);
    void SetHadConnectionSender(HadConnectionSender sender);
    // Not called while empty.
    void SetLoginResponseHandler(LoginResponseHandler handler);

    // --- Look-ups: empty or 0 when nothing matches.
    std::shared_ptr<CBListGroup> GetGroup(std::uint32_t groupID) const;
    // The first contact or computer of that entry ID, group by group.
    std::shared_ptr<CBListItem> GetItem(std::uint32_t entryID) const;
    std::shared_ptr<BListContact> GetContact(std::uint32_t entryID) const;
    std::shared_ptr<BListComputer> GetComputer(std::uint32_t entryID) const;
    // The first contact of that account.
    std::shared_ptr<BListContact> GetBuddy(std::uint32_t accountID) const;
    // Logs when no group holds the entry.
    std::shared_ptr<CBListGroup> GetGroupByBuddyID(std::uint32_t entryID) const;
    std::uint32_t GetGroupIDByBuddyID(std::uint32_t entryID) const;
    // Names compare ignoring case; `syncOnly` counts only groups kept in
    // step with an outside list (external sync).
    std::uint32_t GetGroupIDByName(const std::wstring& name, bool syncOnly) const;
    std::shared_ptr<CBListGroup> GetGroupByName(const std::wstring& name) const;
    std::shared_ptr<BListComputer> GetComputerByClientID(std::uint32_t clientID,
                                                         bool syncOnly) const;
    // The first contact signed in on a machine of that client ID.
    std::shared_ptr<BListContact> GetContactByClientID(std::uint32_t clientID, bool syncOnly) const;
    std::shared_ptr<CBListGroup> GetFirstUnsharedSyncGroup() const;

    // The contact's shown name (full client only), else the fallback, else
    // "<unknown user>".
    std::wstring GetBuddyName(std::uint32_t accountID, const std::wstring& fallback) const;

    // --- The account.
    klbuddytypes::tAccountProperties GetAccountProperties() const;
    std::uint32_t GetAccountID() const;
    std::uint32_t GetCompanyID() const;
    std::string GetPictureBaseURL() const;
    // True without a company, else when the company rights hold every bit.
    bool HasCompanyRight(std::uint32_t mask) const;
    // Without `notify` stores the properties, writes "BuddyDisplayName" and
    // answers 0. With it stores nothing: when a shown part differs, sends the
    // change and stores the properties once the server accepted it; answers
    // the request number (0 when nothing differs or nothing was sent).
    std::uint32_t SetAccountProperties(const klbuddytypes::tAccountProperties& properties,
                                       bool notify = false);
    // The account signed in at OnAccountLoggedIn while it lives.
    std::shared_ptr<klguibackend::Detail::Account> GetLegacyAccount() const;

    // The account's contact-data encryption; empty while signed out or for
    // an account without a key chain.
    std::shared_ptr<klencrypt::BuddyDataEncryption> GetEncryption() const;
    void SetEncryption(std::shared_ptr<klencrypt::BuddyDataEncryption> encryption);
    // What the signed-in account's scheduled meetings need to read their
    // passwords: the key chain, or for a legacy account the key derived from
    // the password of a password sign-in (none after a token sign-in).
    ScheduledMeetingAccount GetScheduledMeetingAccount() const;

    // The running upgrade of the account to encrypted contact data; set by
    // the login answer, dropped at sign-out.
    std::shared_ptr<UpgradeAccount> GetUpgrade() const;
    void SetUpgrade(std::shared_ptr<UpgradeAccount> upgrade);
    bool IsUpgrading() const;

    // --- Changes: false (or 0) and one log line when refused; the tree
    // stays as it was.
    bool AddGroup(const klbuddytypes::GroupRecord& record);
    // A contact for a non-zero account ID, else a computer (linked into the
    // machine of its client ID, if any).
    bool AddBuddy(const klbuddytypes::EntryRecord& record);
    // Under its contact; a known machine ID only updates the feature values
    // (false).
    bool AddMachine(const klbuddytypes::MachineRecord& record);
    bool RenameItem(const klbuddytypes::RenameRecord& record);
    // Re-encrypts a computer's password for the destination group when the
    // account uses group keys.
    bool MoveBuddy(const klbuddytypes::MoveRecord& record);
    bool SetItemProperty(const std::shared_ptr<CBListItem>& entry,
                         const klbuddytypes::ItemPropertyRecord& property);
    bool SetItemProperty(const klbuddytypes::ItemPropertyRecord& property);
    // The number applied; one look-up per run of records for one entry.
    std::size_t SetItemProperties(const std::vector<klbuddytypes::ItemPropertyRecord>& properties);
    bool SetConnectionProperty(const klbuddytypes::ConnectionPropertyRecord& property);
    std::size_t SetConnectionProperties(
        const std::vector<klbuddytypes::ConnectionPropertyRecord>& properties);
    // `stateChanged` (optional) tells whether the state changed.
    void ChangeComputerState(const klbuddytypes::ComputerStateRecord& record,
                             bool* stateChanged = nullptr);
    // Every machine of that machine ID, one per group; false when none.
    bool ChangeMachineState(const klbuddytypes::MachineStateRecord& record,
                            bool* stateChanged = nullptr);
    void ChangeSharedGroupPermission(std::uint32_t groupID, std::uint32_t permission);

    // --- Contact data: group keys when the account's encryption mode has
    // bit 0, else the legacy cipher of the account ID. Failures give empty
    // results and a log line.
    std::wstring DecryptString(const klhelper::ByteArrayTuple& data, std::uint32_t groupID) const;
    klhelper::ByteArrayTuple EncryptString(const std::wstring& text, std::uint32_t groupID) const;
    // The legacy cipher: UTF-16LE text up to the first NUL.
    static std::wstring DecryptStringFromByteArray(const klhelper::ByteArrayTuple& data,
                                                   std::uint32_t accountID);

    // The groups whose expand state here differs from the server's, or
    // whose state the server never had: opened ones, closed ones.
    void GetExpandStateChanges(std::vector<std::uint32_t>& expanded,
                               std::vector<std::uint32_t>& collapsed) const;
    // Marks the computers this machine had a connection with (the history,
    // its own client IDs) and tells the server.
    void MarkConnectedComputers();

    // --- ILegacyBuddyList. Signed in: keeps the account, its session's
    // values and encryption, hands the answer on, marks connected computers
    // and sets "BuddyLoginState".
    void OnAccountLoggedIn(const std::shared_ptr<klhelper::BCommand>& answer,
                           const std::shared_ptr<klguibackend::Detail::Account>& account,
                           const std::shared_ptr<klguibackend::Detail::AccountSessionData>& session,
                           const std::wstring& password) override;
    bool IsAccountUpgradeRunning() const override { return IsUpgrading(); }
    // Sends the expand states that changed (UpdateExpandedGroups).
    void OnBeforeLogout() override;
    // Signed out: references dropped, tree cleared, pending requests
    // dropped, properties reset, "BuddyLoginState" false.
    void OnAccountLoggedOut() override;
    void UpdateExpandedGroups();

private:
    struct PendingResponse;

    void StoreAccountProperties(const klbuddytypes::tAccountProperties& properties);
    void OnAccountPropertiesResponse(int event, const BuddyEventPayload& payload,
                                     const klbuddytypes::tAccountProperties& properties);
    void DisconnectPendingResponse();
    // The item a connection property addresses: by entry ID, else client
    // ID (a machine), else group ID; logs when there is none.
    std::shared_ptr<CBListItem> GetItemForConnectionProperty(
        const klbuddytypes::ConnectionPropertyRecord& property) const;
    static bool ApplyConnectionProperty(const std::shared_ptr<CBListItem>& item,
                                        const klbuddytypes::ConnectionPropertyRecord& property);
    // Empty when the encryption failed (logged), unlike an empty text.
    std::optional<std::wstring> TryDecryptString(const klhelper::ByteArrayTuple& data,
                                                 std::uint32_t groupID) const;
    std::optional<klhelper::ByteArrayTuple> TryEncryptString(const std::wstring& text,
                                                             std::uint32_t groupID) const;
    void ReencryptPassword(BListComputer& computer, std::uint32_t sourceGroupID,
                           std::uint32_t destinationGroupID);
    // The first group `match` accepts, in order.
    std::shared_ptr<CBListGroup> FindGroup(
        const std::function<bool(const CBListGroup&)>& match) const;

    mutable std::mutex m_mutex;
    klbuddytypes::tAccountProperties m_accountProperties;
    std::shared_ptr<klencrypt::BuddyDataEncryption> m_encryption;
    std::shared_ptr<UpgradeAccount> m_upgrade;
    std::shared_ptr<IpcBuddyCommandHandler> m_commandHandler;
    std::unique_ptr<PendingResponse> m_pendingResponse;
    std::weak_ptr<klguibackend::Detail::Account> m_legacyAccount;
    // Derived at a password sign-in; the password itself is not kept.
    std::optional<LegacyMeetingPasswordKey> m_legacyMeetingKey;
    ChangeAccountSender m_changeAccountSender;
    ExpandedGroupsSender m_expandedGroupsSender;
    HadConnectionSender m_hadConnectionSender;
    LoginResponseHandler m_loginResponseHandler;
};

}  // namespace klgui
