#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace klencrypt
{
class BuddyDataEncryption;
}

namespace klgui
{

// The key of a legacy meeting password block and its check value, both
// derived from the account password: the MD5 digest and the CRC-32 of its
// UTF-16LE bytes (no terminator). The account password itself is not kept.
struct LegacyMeetingPasswordKey
{
    std::array<std::uint8_t, 16> key{};
    std::uint32_t check = 0;
};

// Derives the legacy key of an account password.
LegacyMeetingPasswordKey DeriveLegacyPasswordKey(const std::wstring& accountPassword);

// What a scheduled meeting needs to know of the signed-in account to read
// its password: whether the account keeps its data with its key chain (the
// "data encryption version 2" accounts) and the keys of either form.
struct ScheduledMeetingAccount
{
    bool dataEncryptionV2 = false;
    // Version 2: the contact list's key chain; empty before its keys are
    // known.
    std::shared_ptr<klencrypt::BuddyDataEncryption> keyStore;
    // Legacy: none when the account password is not known (a token sign-in).
    std::optional<LegacyMeetingPasswordKey> legacyKey;
};

// What the scheduled meetings need of the layers above the main window's:
// the signed-in account (the contact list fills it) and the conference-call
// data that a meeting's invitation shows (the outgoing side's helper). The
// program installs it at start-up (program); an empty entry stands for a
// signed-out account and no conference-call data. Any thread.
struct ScheduledMeetingServices
{
    std::function<ScheduledMeetingAccount()> account;
    // Called for every meeting made: makes sure the process's conference-call
    // data helper exists and, signed in, has asked for its data.
    std::function<void()> prepareConferenceCallData;
};

void SetScheduledMeetingServices(ScheduledMeetingServices services);
// A copy of the installed services.
ScheduledMeetingServices GetScheduledMeetingServices();

}  // namespace klgui
