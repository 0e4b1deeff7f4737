// The contact tree root's contact-data encryption: the account's group keys,
// or for an account without them the legacy cipher keyed by its account ID.

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "crypto/storeddata/StoredDataKeyHandle.h"
#include "gui/contacts/tree/BListComputer.h"
#include "gui/contacts/tree/CBListRoot.h"

namespace klgui
{

namespace
{

// The cipher mode of the legacy stored-data key.
constexpr int kLegacyContactCipherMode = 1;
constexpr std::uint32_t kLegacyContactBlockLength = 16;

bool AccountUsesGroupKeys(const klbuddytypes::tAccountProperties& properties)
{
    return (properties.encryptionMode & 1) != 0;
}

}  // namespace

std::optional<std::wstring> CBListRoot::TryDecryptString(const klhelper::ByteArrayTuple& data,
                                                         std::uint32_t groupID) const
{
    const auto properties = GetAccountProperties();
    if (!AccountUsesGroupKeys(properties))
    {
        return DecryptStringFromByteArray(data, properties.accountID);
    }
    const auto encryption = GetEncryption();
    if (!encryption)
    {
        return std::nullopt;
    }
    try
    {
        return encryption->DecryptForGroup(groupID, data);
    }
    catch (const klhelper::CEncryptionError& error)
    {
        klhelper::Log(L"Decryption of string failed: " + klhelper::Utf8ToWString(error.what()),
                      klhelper::LogLevelError);
        return std::nullopt;
    }
}

std::optional<klhelper::ByteArrayTuple> CBListRoot::TryEncryptString(const std::wstring& text,
                                                                     std::uint32_t groupID) const
{
    const auto properties = GetAccountProperties();
    try
    {
        if (!AccountUsesGroupKeys(properties))
        {
            const klencrypt::StoredDataKeyHandle key(properties.accountID);
            return key.EncryptData(klhelper::WStringToUtf16Tuple(text, true),
                                   kLegacyContactCipherMode);
        }
        const auto encryption = GetEncryption();
        if (!encryption)
        {
            return std::nullopt;
        }
        return encryption->EncryptForGroup(groupID, text);
    }
    catch (const klhelper::CEncryptionError& error)
    {
        klhelper::Log(L"Encryption error: " + klhelper::Utf8ToWString(error.what()),
                      klhelper::LogLevelError);
        return std::nullopt;
    }
}

std::wstring CBListRoot::DecryptString(const klhelper::ByteArrayTuple& data,
                                       std::uint32_t groupID) const
{
    return TryDecryptString(data, groupID).value_or(std::wstring());
}

klhelper::ByteArrayTuple CBListRoot::EncryptString(const std::wstring& text,
                                                   std::uint32_t groupID) const
{
    return TryEncryptString(text, groupID).value_or(klhelper::ByteArrayTuple());
}

std::wstring CBListRoot::DecryptStringFromByteArray(const klhelper::ByteArrayTuple& data,
                                                    std::uint32_t accountID)
{
    if (data.Empty())
    {
        return std::wstring();
    }
    if (data.Length() % kLegacyContactBlockLength != 0)
    {
        klhelper::Log(L"BuddyClientReceive.DecryptStringFromByteArray: wrong length " +
                          std::to_wstring(data.Length()),
                      klhelper::LogLevelError);
        return std::wstring();
    }
    klhelper::ByteArrayTuple plain;
    try
    {
        // The key of the writer (EncryptString): the legacy stored-data key
        // of the account ID.
        const klencrypt::StoredDataKeyHandle key(accountID);
        plain = key.DecryptData(data, kLegacyContactCipherMode);
    }
    catch (const klhelper::CEncryptionError& error)
    {
        klhelper::Log(L"BuddyClientReceive.DecryptStringFromByteArray: " +
                          klhelper::Utf8ToWString(error.what()),
                      klhelper::LogLevelError);
        return std::wstring();
    }
    // UTF-16LE up to the first NUL unit; the cipher's zero padding ends there.
    std::size_t length = 0;
    while (length + 1 < plain.Length() &&
           (plain.Data()[length] != 0 || plain.Data()[length + 1] != 0))
    {
        length += 2;
    }
    return klhelper::Utf16ToWString(plain.Data(), length, false);
}

void CBListRoot::ReencryptPassword(BListComputer& computer, std::uint32_t sourceGroupID,
                                   std::uint32_t destinationGroupID)
{
    const klhelper::ByteArrayTuple password = computer.GetPassword();
    if (password.Empty())
    {
        return;
    }
    // A password that cannot be read or written again keeps its old block:
    // an empty one would lose it for good.
    const auto text = TryDecryptString(password, sourceGroupID);
    const auto reencrypted = text ? TryEncryptString(*text, destinationGroupID) : std::nullopt;
    if (!reencrypted || reencrypted->Empty())
    {
        klhelper::Log(klhelper::LogFormat(
                          L"BuddyList: MoveBuddy: password of buddy with ID %1% kept as it was") %
                          computer.GetID(),
                      klhelper::LogLevelError);
        return;
    }
    computer.SetPassword(*reencrypted);
}

}  // namespace klgui
