#pragma once

#include <cstdint>
#include <string>

#include "core/bytes/ByteArrayTuple.h"
#include "crypto/account/BuddyListKeyStore.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/storeddata/StoredDataKeyHandle.h"

namespace klencrypt
{

class CryptoKey;

// The key chain of the signed-in account and the encryption of its contact
// list. The password key (from the account password) wraps the account key
// (an RSA-2048 wrapping pair), which wraps the account data key and one AES
// key per contact-list group. All wrapping and all data use AES-CBC (mode 1);
// the key material stays in the stored-data key store, this object holds
// handles only. Failures are CryptoException or BuddyDataException (catch
// klhelper::CEncryptionError for both).
//
// Thread-safety: the group and account-key maps lock themselves. The account
// key and data key setters are not locked: they run before concurrent use.
class BuddyDataEncryption
{
public:
    // The four values of a new key chain, in this order.
    struct AccountKeys
    {
        klhelper::ByteArrayTuple publicKey;              // exported public part of the pair
        klhelper::ByteArrayTuple keyWrappedByPassword;   // password cipher over the pair
        klhelper::ByteArrayTuple keyWrappedByMasterKey;  // RSA-OAEP, 1024-bit master key
        klhelper::ByteArrayTuple wrappedDataKey;         // a new data key under the pair
    };

    explicit BuddyDataEncryption(const std::wstring& password);
    ~BuddyDataEncryption();
    BuddyDataEncryption(const BuddyDataEncryption&) = delete;
    BuddyDataEncryption& operator=(const BuddyDataEncryption&) = delete;

    // A new chain for an account upgrade; `masterKeyIndex` is 0 or 1. No key
    // made here stays in the key store.
    static AccountKeys CreateAccountKeys(const std::wstring& password, int masterKeyIndex);

    // Unwraps with the password key and makes it the account key.
    void SetEncryptedAccountKey(const klhelper::ByteArrayTuple& wrappedAccountKey);
    // Unwraps with the account key and makes it the account data key.
    void SetWrappedDataKey(const klhelper::ByteArrayTuple& wrappedDataKey);
    // Keeps another account's public key under its ID (replacing).
    void SetAccountPublicKey(std::uint32_t accountId, const klhelper::ByteArrayTuple& publicKey);
    // Unwraps a group key with the account key and keeps it (replacing).
    void SetEncryptedGroupKey(std::uint32_t groupId, const klhelper::ByteArrayTuple& wrappedKey);

    // A new group key kept under the ID (replacing), answered wrapped.
    klhelper::ByteArrayTuple CreateGroupKey(std::uint32_t groupId);
    // A new AES key, answered wrapped and not kept.
    klhelper::ByteArrayTuple CreateWrappedKey() const;
    // Puts a new AES key into `key` and answers it wrapped.
    klhelper::ByteArrayTuple CreateDataKey(StoredDataKeyHandle& key) const;

    // Group texts: BuddyDataException (code 2) for a group without key.
    klhelper::ByteArrayTuple EncryptForGroup(std::uint32_t groupId, const std::wstring& text) const;
    std::wstring DecryptForGroup(std::uint32_t groupId,
                                 const klhelper::ByteArrayTuple& ciphertext) const;
    klhelper::ByteArrayTuple DecryptWithDataKey(const klhelper::ByteArrayTuple& ciphertext) const;

    // The account key wrapped by a password key of the new password.
    klhelper::ByteArrayTuple ExportAccountKey(const std::wstring& newPassword) const;
    // The account key object in the key store, null when there is none.
    std::shared_ptr<CryptoKey> GetAccountCryptoKey() const;
    StoredDataKeyHandle GetAccountKeyHandle() const;

private:
    StoredDataKeyHandle m_passwordKey;
    StoredDataKeyHandle m_accountKey;
    StoredDataKeyHandle m_dataKey;
    BuddyListKeyStore m_groupKeys;
    BuddyListKeyStore m_accountPublicKeys;
};

// True when the shorter of the two lengths is at least the larger of
// `minimumLength` and 16 and both agree on that many leading bytes.
bool ByteStringsMatch(const klhelper::ByteArrayTuple& first, const klhelper::ByteArrayTuple& second,
                      std::uint32_t minimumLength);

}  // namespace klencrypt
