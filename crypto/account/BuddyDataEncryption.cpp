#include "crypto/account/BuddyDataEncryption.h"

#include <cryptopp/misc.h>

#include <algorithm>

#include "crypto/ciphers/CipherSelection.h"
#include "crypto/storeddata/StoredDataEncryptionLowLevel.h"

namespace klencrypt
{

namespace
{
constexpr int Mode = BlockCipherModeCBC;
constexpr std::uint32_t ShortestComparedLength = 16;
}  // namespace

BuddyDataEncryption::BuddyDataEncryption(const std::wstring& password) : m_passwordKey(password) {}

BuddyDataEncryption::~BuddyDataEncryption() = default;

BuddyDataEncryption::AccountKeys BuddyDataEncryption::CreateAccountKeys(
    const std::wstring& password, int masterKeyIndex)
{
    const StoredDataKeyHandle accountKey(true, true);
    AccountKeys keys;
    keys.keyWrappedByPassword = accountKey.ExportKey(StoredDataKeyHandle(password), Mode);
    keys.publicKey = accountKey.ExportPublicKey();
    keys.keyWrappedByMasterKey = accountKey.ExportKey(StoredDataKeyHandle(masterKeyIndex), Mode);
    keys.wrappedDataKey = StoredDataKeyHandle(false, false).ExportKey(accountKey, Mode);
    return keys;
}

void BuddyDataEncryption::SetEncryptedAccountKey(const klhelper::ByteArrayTuple& wrappedAccountKey)
{
    m_accountKey = StoredDataKeyHandle(m_passwordKey, wrappedAccountKey, Mode);
}

void BuddyDataEncryption::SetWrappedDataKey(const klhelper::ByteArrayTuple& wrappedDataKey)
{
    m_dataKey = StoredDataKeyHandle(m_accountKey, wrappedDataKey, Mode);
}

// Replacing with SetKey in one locked step has the effect of "SetKey when
// present, else AddKey" without a window in which two callers both add.
void BuddyDataEncryption::SetAccountPublicKey(std::uint32_t accountId,
                                              const klhelper::ByteArrayTuple& publicKey)
{
    const StoredDataKeyHandle key(publicKey);
    m_accountPublicKeys.SetKey(accountId, key);
}

void BuddyDataEncryption::SetEncryptedGroupKey(std::uint32_t groupId,
                                               const klhelper::ByteArrayTuple& wrappedKey)
{
    const StoredDataKeyHandle key(m_accountKey, wrappedKey, Mode);
    m_groupKeys.SetKey(groupId, key);
}

klhelper::ByteArrayTuple BuddyDataEncryption::CreateGroupKey(std::uint32_t groupId)
{
    const StoredDataKeyHandle key(false, false);
    m_groupKeys.SetKey(groupId, key);
    return key.ExportKey(m_accountKey, Mode);
}

klhelper::ByteArrayTuple BuddyDataEncryption::CreateWrappedKey() const
{
    return StoredDataKeyHandle(false, false).ExportKey(m_accountKey, Mode);
}

klhelper::ByteArrayTuple BuddyDataEncryption::CreateDataKey(StoredDataKeyHandle& key) const
{
    key = StoredDataKeyHandle(false, false);
    return key.ExportKey(m_accountKey, Mode);
}

klhelper::ByteArrayTuple BuddyDataEncryption::EncryptForGroup(std::uint32_t groupId,
                                                              const std::wstring& text) const
{
    return m_groupKeys.GetKey(groupId).EncryptString(text, Mode);
}

std::wstring BuddyDataEncryption::DecryptForGroup(std::uint32_t groupId,
                                                  const klhelper::ByteArrayTuple& ciphertext) const
{
    return m_groupKeys.GetKey(groupId).DecryptString(ciphertext, Mode);
}

klhelper::ByteArrayTuple BuddyDataEncryption::DecryptWithDataKey(
    const klhelper::ByteArrayTuple& ciphertext) const
{
    return m_dataKey.DecryptData(ciphertext, Mode);
}

klhelper::ByteArrayTuple BuddyDataEncryption::ExportAccountKey(
    const std::wstring& newPassword) const
{
    return m_accountKey.ExportKey(StoredDataKeyHandle(newPassword), Mode);
}

std::shared_ptr<CryptoKey> BuddyDataEncryption::GetAccountCryptoKey() const
{
    const std::uint32_t id = m_accountKey.GetKeyID();
    return id == 0 ? nullptr : StoredDataEncryptionLowLevel::GetKey(id);
}

StoredDataKeyHandle BuddyDataEncryption::GetAccountKeyHandle() const
{
    return m_accountKey;
}

bool ByteStringsMatch(const klhelper::ByteArrayTuple& first, const klhelper::ByteArrayTuple& second,
                      std::uint32_t minimumLength)
{
    const std::uint32_t compared = std::min(first.Length(), second.Length());
    if (compared < std::max(minimumLength, ShortestComparedLength))
    {
        return false;
    }
    return CryptoPP::VerifyBufsEqual(first.Data(), second.Data(), compared);
}

}  // namespace klencrypt
