#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/bytes/ByteArrayTuple.h"
#include "gui/contacts/tree/BuddyTypes.h"

namespace klhelper
{
class BCommand;
}

namespace klencrypt
{
class BuddyDataEncryption;
}

namespace klgui
{

// The move of an account of the older kind, whose contact list the servers
// keep unencrypted, to encrypted contact data: the account's key chain made
// from its password (102), a key for every group (104), every entry's
// password and note encrypted with its group's key (103), and the end
// (105), sent one at a time, each after the answer to the one before.
//
// The contact-list receiver makes it from the login answer, queues the
// groups and entries while it reads the list, starts it and says when the
// list is complete; the answers come back through AnswerReceived. An error
// answer ends it: nothing more is sent.
//
// Threads: any; one mutex guards the queues and flags, and commands are sent
// outside it.
class UpgradeAccount : public std::enable_shared_from_this<UpgradeAccount>
{
public:
    static constexpr std::uint8_t kAccountKeys = 102;
    static constexpr std::uint8_t kEntrySecrets = 103;
    static constexpr std::uint8_t kGroupKey = 104;
    static constexpr std::uint8_t kFinished = 105;

    // How a command leaves; the contact-list client's tracked send unless a
    // test gives another.
    using Sender = std::function<void(klhelper::BCommand command)>;

    // With the password: the first command carries the account's new key
    // chain and SRP verifier, and `keys` takes the new account key and data
    // key, so that the group keys made next are wrapped with them.
    UpgradeAccount(std::uint32_t accountID, const std::wstring& password,
                   std::shared_ptr<klencrypt::BuddyDataEncryption> keys, std::uint32_t sessionID,
                   klhelper::ByteArrayTuple loginProof);
    // Without: the upgrade begins with the group keys.
    UpgradeAccount(std::uint32_t accountID, std::shared_ptr<klencrypt::BuddyDataEncryption> keys,
                   std::uint32_t sessionID, klhelper::ByteArrayTuple loginProof);
    UpgradeAccount(const UpgradeAccount&) = delete;
    UpgradeAccount& operator=(const UpgradeAccount&) = delete;

    void SetSender(Sender sender);

    void AddGroupKeyCommand(std::uint32_t groupID);
    void AddEntryCommand(std::uint32_t entryID, std::uint32_t groupID, const std::wstring& password,
                         const std::wstring& note);
    void Start();
    // Everything is queued: after the last entry the end goes out.
    void Finish();
    // A new pass over the list begins: the queues are emptied.
    void Clear();
    // The answer to the command last sent.
    void AnswerReceived(const klbuddytypes::BuddyResponse& response);

    bool IsAborted() const;

private:
    klhelper::BCommand MakeCommand(std::uint8_t type) const;
    void Queue(std::deque<std::shared_ptr<klhelper::BCommand>>& queue,
               std::shared_ptr<klhelper::BCommand> command);
    void SendNextCommand();

    mutable std::mutex m_mutex;
    std::deque<std::shared_ptr<klhelper::BCommand>> m_groupCommands;
    std::deque<std::shared_ptr<klhelper::BCommand>> m_entryCommands;
    std::shared_ptr<klhelper::BCommand> m_accountCommand;
    bool m_aborted = false;
    bool m_finished = false;
    bool m_idle = false;
    std::shared_ptr<klencrypt::BuddyDataEncryption> m_keys;
    std::uint32_t m_accountID;
    std::uint32_t m_sessionID;
    klhelper::ByteArrayTuple m_loginProof;
    Sender m_sender;
};

}  // namespace klgui
