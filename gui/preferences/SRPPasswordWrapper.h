#pragma once

#include <optional>
#include <string>

#include "core/bytes/ByteArrayTuple.h"

// Turns a clear password, or a verifier and salt delivered in Base64, into
// the stored form of a password: u32 LE verifier length, verifier, u32 LE
// salt length, salt. No clear password is ever stored. Stateless; main
// thread (the settings guard their own data).
class SRPPasswordWrapper
{
public:
    // What a password field shows for a stored password; applying it again
    // must not replace the password by the placeholder.
    static constexpr const wchar_t* kStoredPasswordPlaceholder = L"********";

    // Replaces the key's stored record by one made from the password (an
    // empty password clears it) in the process-wide user settings. Nothing
    // happens for the placeholder or without user settings. True when a
    // record was written (an enforced key is refused and logged by the
    // settings).
    static bool StoreSRPPassword(const std::wstring& password, const std::wstring& key);

    // The stored record of a delivered verifier and salt; nothing when
    // either decodes to no bytes.
    static std::optional<klhelper::ByteArrayTuple> SerializedPasswordVerifier(
        const std::string& verifierBase64, const std::string& saltBase64);
};
