#include "gui/contacts/account/UpgradeAccount.h"

#include <utility>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "crypto/account/SRP.h"
#include "crypto/errors/CryptoExceptions.h"
#include "gui/contacts/BuddyCommands.h"
#include "gui/contacts/send/CBuddyClientSend.h"
#include "gui/contacts/tree/CBListRoot.h"

namespace klgui
{
namespace
{
namespace Param = BuddyCommand::Param;
namespace UpgradeParam = BuddyCommand::UpgradeParam;
}  // namespace

UpgradeAccount::UpgradeAccount(std::uint32_t accountID, const std::wstring& password,
                               std::shared_ptr<klencrypt::BuddyDataEncryption> keys,
                               std::uint32_t sessionID, klhelper::ByteArrayTuple loginProof)
    : UpgradeAccount(accountID, std::move(keys), sessionID, std::move(loginProof))
{
    const klencrypt::BuddyDataEncryption::AccountKeys chain =
        klencrypt::BuddyDataEncryption::CreateAccountKeys(password, 0);
    // The group keys made next are wrapped with the new account key, which
    // the servers then keep: the same chain the next sign-in unwraps.
    if (m_keys)
    {
        m_keys->SetEncryptedAccountKey(chain.keyWrappedByPassword);
        m_keys->SetWrappedDataKey(chain.wrappedDataKey);
    }
    auto command = std::make_shared<klhelper::BCommand>(MakeCommand(kAccountKeys));
    command->AddParam(UpgradeParam::kKeyWrappedByPassword, chain.keyWrappedByPassword);
    command->AddParam(UpgradeParam::kPublicKey, chain.publicKey);
    command->AddParam(UpgradeParam::kKeyWrappedByMasterKey, chain.keyWrappedByMasterKey);
    command->AddParam(UpgradeParam::kWrappedDataKey, chain.wrappedDataKey);
    const klhelper::ByteArrayTuple salt = klencrypt::SRP::CreateSalt();
    command->AddParam(UpgradeParam::kSalt, salt);
    command->AddParam(UpgradeParam::kVerifier, klencrypt::SRP::CreatePasswordVerifier(
                                                   salt, std::to_wstring(accountID), password));
    m_accountCommand = std::move(command);
}

UpgradeAccount::UpgradeAccount(std::uint32_t accountID,
                               std::shared_ptr<klencrypt::BuddyDataEncryption> keys,
                               std::uint32_t sessionID, klhelper::ByteArrayTuple loginProof)
    : m_keys(std::move(keys)),
      m_accountID(accountID),
      m_sessionID(sessionID),
      m_loginProof(std::move(loginProof)),
      m_sender([](klhelper::BCommand command)
               { CBuddyClientSend::SendRequest(std::move(command), false, {}); })
{
}

void UpgradeAccount::SetSender(Sender sender)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sender = std::move(sender);
}

klhelper::BCommand UpgradeAccount::MakeCommand(std::uint8_t type) const
{
    return klhelper::BCommand(type, m_accountID, m_sessionID, m_loginProof);
}

void UpgradeAccount::AddGroupKeyCommand(std::uint32_t groupID)
{
    std::shared_ptr<klhelper::BCommand> command;
    try
    {
        if (!m_keys)
        {
            throw klhelper::CEncryptionError("no contact-data encryption");
        }
        command = std::make_shared<klhelper::BCommand>(MakeCommand(kGroupKey));
        command->AddParam(Param::kGroupKey, m_keys->CreateGroupKey(groupID));
        command->AddParamUInt(Param::kGroupID, groupID);
    }
    catch (const klhelper::CEncryptionError& error)
    {
        klhelper::Log(L"UpgradeAccount:UpgradeBuddy " + klhelper::Utf8ToWString(error.what()),
                      klhelper::LogLevelError);
        return;
    }
    Queue(m_groupCommands, std::move(command));
}

void UpgradeAccount::AddEntryCommand(std::uint32_t entryID, std::uint32_t groupID,
                                     const std::wstring& password, const std::wstring& note)
{
    std::shared_ptr<klhelper::BCommand> command;
    try
    {
        command = std::make_shared<klhelper::BCommand>(MakeCommand(kEntrySecrets));
        command->AddParamUInt(Param::kEntryID, entryID);
        if (!password.empty() || !note.empty())
        {
            if (!m_keys)
            {
                throw klhelper::CEncryptionError("no contact-data encryption");
            }
            if (!password.empty())
            {
                command->AddParam(Param::kPassword, m_keys->EncryptForGroup(groupID, password));
            }
            if (!note.empty())
            {
                command->AddParam(Param::kNote, m_keys->EncryptForGroup(groupID, note));
            }
        }
    }
    catch (const klhelper::CEncryptionError& error)
    {
        klhelper::Log(L"UpgradeAccount:UpgradeBuddy " + klhelper::Utf8ToWString(error.what()),
                      klhelper::LogLevelError);
        return;
    }
    Queue(m_entryCommands, std::move(command));
}

void UpgradeAccount::Queue(std::deque<std::shared_ptr<klhelper::BCommand>>& queue,
                           std::shared_ptr<klhelper::BCommand> command)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_aborted)
        {
            return;
        }
        queue.push_back(std::move(command));
    }
    SendNextCommand();
}

void UpgradeAccount::Start()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_idle = true;
    }
    SendNextCommand();
}

void UpgradeAccount::Finish()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
    }
    SendNextCommand();
}

void UpgradeAccount::Clear()
{
    // A command already out still waits for its answer, and one not yet
    // started waits for Start: either way one command at a time.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_groupCommands.clear();
    m_entryCommands.clear();
    m_aborted = false;
    m_finished = false;
}

void UpgradeAccount::AnswerReceived(const klbuddytypes::BuddyResponse& response)
{
    if (!response.Succeeded())
    {
        // Nothing more is sent; the root lets the upgrade go, or the account
        // could neither send its list's requests nor sign out (both wait for
        // a running upgrade), and the next sign-in asks for it again.
        const auto self = weak_from_this().lock();
        if (const auto root = CBListRoot::GetInstance(); root && root->GetUpgrade().get() == this)
        {
            root->SetUpgrade(nullptr);
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!response.Succeeded())
        {
            m_aborted = true;
            m_groupCommands.clear();
            m_entryCommands.clear();
            klhelper::Log(
                klhelper::LogFormat(L"UpgradeAccount::AnswerReceived: Error when upgrading: %1%") %
                    response.text,
                klhelper::LogLevelWarning);
        }
        m_idle = true;
    }
    SendNextCommand();
}

bool UpgradeAccount::IsAborted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_aborted;
}

void UpgradeAccount::SendNextCommand()
{
    std::shared_ptr<klhelper::BCommand> next;
    bool done = false;
    Sender sender;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_aborted || !m_idle)
        {
            return;
        }
        if (m_accountCommand)
        {
            next = std::move(m_accountCommand);
        }
        else if (!m_groupCommands.empty())
        {
            next = m_groupCommands.front();
            m_groupCommands.pop_front();
        }
        else if (!m_entryCommands.empty())
        {
            next = m_entryCommands.front();
            m_entryCommands.pop_front();
        }
        else if (m_finished)
        {
            next = std::make_shared<klhelper::BCommand>(MakeCommand(kFinished));
            done = true;
            // Nothing follows the end, and no answer is waited for.
            m_finished = false;
        }
        if (!next)
        {
            return;
        }
        m_idle = false;
        sender = m_sender;
    }
    if (done)
    {
        // The root may hold the last reference.
        const auto self = weak_from_this().lock();
        if (const auto root = CBListRoot::GetInstance(); root && root->GetUpgrade().get() == this)
        {
            root->SetUpgrade(nullptr);
        }
        klhelper::Log(L"UpgradeAccount::SendNextCommand: Finished Account Upgrade",
                      klhelper::LogLevelInfo);
    }
    if (sender)
    {
        sender(std::move(*next));
    }
}

}  // namespace klgui
