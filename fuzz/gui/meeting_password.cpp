// A scheduled meeting's encrypted password (parameter 113) as the master
// hands it over, read for the signed-in account. The first byte chooses the
// account and what the rest is:
//   0 legacy account, the rest the encrypted block;
//   1 legacy account, the rest the inner block, which the target encrypts
//     with the account's key (cut or padded with zeros to whole blocks);
//   2 version-2 account whose keys are not known yet, the rest encrypted;
//   3 version-2 account with its keys, the rest encrypted with the data key;
//   4 version-2 account with its keys, the rest the inner block, which the
//     target encrypts with the data key;
//   5 legacy account of a token sign-in (no key), the rest encrypted.
// Nothing may throw; a password is only decrypted with its length within the
// block. For the inner blocks the target encrypts, the outcome is the one
// the head decides: the check value of the account, a length within the
// block.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "crypto/ciphers/AesCbc.h"
#include "crypto/storeddata/StoredDataKeyHandle.h"
#include "fuzz/FuzzSupport.h"
#include "gui/mainwindow/meetings/ScheduledMeetingPassword.h"
#include "gui/mainwindow/meetings/ScheduledMeetingServices.h"

namespace meetingpasswordfuzz
{

constexpr std::size_t kMostBlockBytes = 4096;
constexpr std::size_t kHeadBytes = 8;

struct Accounts
{
    klgui::LegacyMeetingPasswordKey legacyKey = klgui::DeriveLegacyPasswordKey(L"fuzz account");
    klencrypt::BuddyDataEncryption::AccountKeys keys =
        klencrypt::BuddyDataEncryption::CreateAccountKeys(L"fuzz account", 0);
    std::shared_ptr<klencrypt::BuddyDataEncryption> keyStore;

    Accounts()
    {
        keyStore = std::make_shared<klencrypt::BuddyDataEncryption>(L"fuzz account");
        keyStore->SetEncryptedAccountKey(keys.keyWrappedByPassword);
        keyStore->SetWrappedDataKey(keys.wrappedDataKey);
    }
};

Accounts& TheAccounts()
{
    static Accounts accounts;
    return accounts;
}

klgui::ScheduledMeetingServices ServicesOf(const klgui::ScheduledMeetingAccount& account)
{
    klgui::ScheduledMeetingServices services;
    services.account = [account] { return account; };
    return services;
}

std::uint32_t ReadU32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// What the header of the reader promises for an inner block it opened.
klgui::MeetingPasswordOutcome ExpectedOutcome(const std::vector<std::uint8_t>& block,
                                              std::uint32_t check)
{
    if (block.size() < kHeadBytes)
    {
        return klgui::MeetingPasswordOutcome::Ignored;
    }
    if (ReadU32(block.data() + 4) != check)
    {
        return klgui::MeetingPasswordOutcome::Unusable;
    }
    return ReadU32(block.data()) <= block.size() - kHeadBytes
               ? klgui::MeetingPasswordOutcome::Decrypted
               : klgui::MeetingPasswordOutcome::Ignored;
}

void RequireSound(const klgui::MeetingPasswordResult& result)
{
    if (result.outcome != klgui::MeetingPasswordOutcome::Decrypted)
    {
        klfuzz::Require(result.password.empty());
    }
}

}  // namespace meetingpasswordfuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    namespace m = meetingpasswordfuzz;
    if (size == 0 || size > m::kMostBlockBytes)
    {
        return 0;
    }
    m::Accounts& accounts = m::TheAccounts();
    const std::uint8_t kind = data[0] % 6;
    std::vector<std::uint8_t> rest(data + 1, data + size);

    klgui::ScheduledMeetingAccount account;
    if (kind == 2 || kind == 3 || kind == 4)
    {
        account.dataEncryptionV2 = true;
        if (kind != 2)
        {
            account.keyStore = accounts.keyStore;
        }
    }
    else if (kind != 5)
    {
        account.legacyKey = accounts.legacyKey;
    }
    const klgui::ScheduledMeetingServices services = m::ServicesOf(account);

    if (kind == 1 || kind == 4)
    {
        if (kind == 1)
        {
            // AES-CBC without padding: whole blocks, at least one.
            rest.resize(klhelper::GetAESCBCPaddedLength(rest.empty() ? 1 : rest.size()), 0);
        }
        klhelper::ByteArrayTuple encrypted;
        if (kind == 1)
        {
            encrypted = klhelper::ByteArrayTuple::Copy(rest.data(),
                                                       static_cast<std::uint32_t>(rest.size()));
            const klhelper::ByteArrayTuple key =
                klhelper::ByteArrayTuple::Copy(accounts.legacyKey.key.data(), 16);
            klfuzz::Require(klhelper::EncryptAESCBC(encrypted.Data(), encrypted.Length(), key));
        }
        else
        {
            const klencrypt::StoredDataKeyHandle dataKey(accounts.keyStore->GetAccountKeyHandle(),
                                                         accounts.keys.wrappedDataKey, 1);
            encrypted = dataKey.EncryptData(klfuzz::ToTuple(rest.data(), rest.size()), 1);
        }
        const klgui::MeetingPasswordResult result =
            klgui::DecryptMeetingPassword(encrypted, services);
        m::RequireSound(result);
        klfuzz::Require(result.outcome ==
                        m::ExpectedOutcome(rest, kind == 1 ? accounts.legacyKey.check : 0));
        if (result.outcome == klgui::MeetingPasswordOutcome::Decrypted)
        {
            klfuzz::Require(result.password.size() <= m::ReadU32(rest.data()));
        }
        return 0;
    }
    const klgui::MeetingPasswordResult result =
        klgui::DecryptMeetingPassword(klfuzz::ToTuple(rest.data(), rest.size()), services);
    m::RequireSound(result);
    if (kind == 2 || kind == 5)
    {
        // Nothing opens these: without keys the block is ignored or unusable.
        klfuzz::Require(result.outcome != klgui::MeetingPasswordOutcome::Decrypted);
    }
    return 0;
}
