#include "gui/mainwindow/meetings/ScheduledMeetingPassword.h"

#include <cstdint>
#include <optional>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "crypto/ciphers/AesCbc.h"
#include "gui/mainwindow/meetings/ScheduledMeetingServices.h"

namespace klgui
{

namespace
{

// The inner block's head: the password length and the check value.
constexpr std::uint32_t kHeadLength = 8;
constexpr std::uint32_t kAesBlockLength = 16;

std::uint32_t ReadUInt32LE(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

MeetingPasswordResult Unusable()
{
    return {MeetingPasswordOutcome::Unusable, std::wstring()};
}

MeetingPasswordResult Ignored()
{
    return {MeetingPasswordOutcome::Ignored, std::wstring()};
}

// The version-2 block; none when the key chain cannot open it.
std::optional<klhelper::ByteArrayTuple> OpenVersionTwoBlock(
    const klhelper::ByteArrayTuple& encrypted, const ScheduledMeetingAccount& account)
{
    if (!account.keyStore)
    {
        // The account's keys are not known yet: as if nothing came.
        return klhelper::ByteArrayTuple();
    }
    try
    {
        return account.keyStore->DecryptWithDataKey(encrypted);
    }
    catch (const klhelper::CEncryptionError& error)
    {
        klhelper::Log(
            klhelper::LogFormat(L"CScheduledMeeting::SetEncryptedPassword: could not "
                                L"decrypt meeting password (might be old encryption) %1%") %
                klhelper::Utf8ToWString(error.what()),
            klhelper::LogLevelError);
        return std::nullopt;
    }
}

// The legacy block; none when it cannot be opened.
std::optional<klhelper::ByteArrayTuple> OpenLegacyBlock(const klhelper::ByteArrayTuple& encrypted,
                                                        const ScheduledMeetingAccount& account)
{
    if (encrypted.Length() < kHeadLength)
    {
        // Too small to hold the head: reported as such by the caller.
        return encrypted;
    }
    if (encrypted.Length() % kAesBlockLength != 0)
    {
        // AES-CBC without padding opens whole blocks only; a cut block holds
        // no password that could be trusted.
        klhelper::Log(klhelper::LogFormat(L"CScheduledMeeting::SetEncryptedPassword(): encrypted "
                                          L"password of %1% bytes is no whole number of blocks") %
                          encrypted.Length(),
                      klhelper::LogLevelError);
        return std::nullopt;
    }
    if (!account.legacyKey)
    {
        klhelper::Log(
            L"CScheduledMeeting::SetEncryptedPassword(): the account password is not "
            L"known, the meeting password cannot be decrypted",
            klhelper::LogLevelWarning);
        return std::nullopt;
    }
    klhelper::ByteArrayTuple block =
        klhelper::ByteArrayTuple::Copy(encrypted.Data(), encrypted.Length());
    const klhelper::ByteArrayTuple key = klhelper::ByteArrayTuple::Copy(
        account.legacyKey->key.data(), static_cast<std::uint32_t>(account.legacyKey->key.size()));
    if (!klhelper::DecryptAESCBC(block.Data(), block.Length(), key))
    {
        return std::nullopt;
    }
    return block;
}

}  // namespace

MeetingPasswordResult DecryptMeetingPassword(const klhelper::ByteArrayTuple& encrypted,
                                             const ScheduledMeetingServices& services)
{
    if (encrypted.Length() == 0)
    {
        klhelper::Log(
            L"CScheduledMeeting::SetEncryptedPassword: Empty encrypted password: bad "
            L"account or account V2 before meeting key!",
            klhelper::LogLevelError);
        return Ignored();
    }
    const ScheduledMeetingAccount account =
        services.account ? services.account() : ScheduledMeetingAccount();
    const std::optional<klhelper::ByteArrayTuple> block =
        account.dataEncryptionV2 ? OpenVersionTwoBlock(encrypted, account)
                                 : OpenLegacyBlock(encrypted, account);
    if (!block)
    {
        return Unusable();
    }
    if (block->Length() < kHeadLength)
    {
        klhelper::Log(L"CScheduledMeeting::SetEncryptedPassword(): Buffer too small!",
                      klhelper::LogLevelError);
        return Ignored();
    }
    const std::uint32_t expectedCheck =
        account.dataEncryptionV2 ? 0 : (account.legacyKey ? account.legacyKey->check : 0);
    if (ReadUInt32LE(block->Data() + 4) != expectedCheck)
    {
        klhelper::Log(L"CScheduledMeeting::SetEncryptedPassword(): account-password changed",
                      klhelper::LogLevelWarning);
        return Unusable();
    }
    const std::uint32_t length = ReadUInt32LE(block->Data());
    if (length > block->Length() - kHeadLength)
    {
        klhelper::Log(
            L"CScheduledMeeting::SetEncryptedPassword(): password-length too big for "
            L"buffer",
            klhelper::LogLevelCritical);
        return Ignored();
    }
    return {MeetingPasswordOutcome::Decrypted,
            klhelper::Utf16ToWString(block->Data() + kHeadLength, length, false)};
}

}  // namespace klgui
