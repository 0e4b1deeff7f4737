#pragma once

#include <string>

#include "core/bytes/ByteArrayTuple.h"

namespace klgui
{

struct ScheduledMeetingServices;

// What became of a meeting's encrypted password.
enum class MeetingPasswordOutcome
{
    // The password was read; it may be empty.
    Decrypted,
    // It cannot be read with the account's keys (another account password,
    // a block the keys do not open): the meeting's password is unusable.
    Unusable,
    // Nothing usable came (no bytes, a block too small or with a length
    // beyond it): the meeting keeps what it had.
    Ignored,
};

struct MeetingPasswordResult
{
    MeetingPasswordOutcome outcome = MeetingPasswordOutcome::Ignored;
    std::wstring password;
};

// Reads parameter 113 of a meeting with the signed-in account that the
// services name. Version-2 accounts: the bytes are the inner block encrypted
// with the account's data key. Legacy accounts: the inner block encrypted
// with AES-128-CBC, a zero IV and no padding under the MD5 key of the account
// password. The inner block: u32 password length n (bytes), u32 check value
// (the CRC-32 of the account password, 0 for version 2), n bytes of UTF-16LE
// password. Every outcome but a decrypted password is logged; the password
// never is. Never throws. Any thread.
MeetingPasswordResult DecryptMeetingPassword(const klhelper::ByteArrayTuple& encrypted,
                                             const ScheduledMeetingServices& services);

}  // namespace klgui
