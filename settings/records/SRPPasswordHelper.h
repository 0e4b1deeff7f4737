#pragma once

#include <string>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{
class ISettings;
}

namespace klshared
{

// A stored password: the SRP verifier and its salt.
struct SRPPasswordData
{
    klhelper::ByteArrayTuple verifier;
    klhelper::ByteArrayTuple salt;
};

// The stored form of the machine's passwords for incoming sessions: never
// the clear password, but an SRP verifier with its salt, made for this
// machine's SRP identifier. Serialised as u32 LE verifier length, verifier,
// u32 LE salt length, salt.
//
// This is the part of the login code's password helper that the settings
// classes need; it moves to the session layer when that layer arrives.
// Static operations; any thread.
class CSRPPasswordHelper
{
public:
    // The serialised data for the clear password; empty for an empty
    // password or when no verifier could be made. Remembers the identifier
    // in "SRPPasswordMachineIdentifier" when the settings have that key.
    static klhelper::ByteArrayTuple CreateSRPPassword(const std::wstring& password,
                                                      klhelper::ISettings& settings);
    // The identifier: the predefined one of a customised edition, else the
    // hash of "2" and the machine text ("MIDAttractionGUID", else the
    // platform serial number), else the remembered one, else the hash of "2"
    // and a random number.
    static std::wstring GetMyIdentifier(klhelper::ISettings& settings);
    // Base64 of SHA-512 over the UTF-8 bytes of the text (88 characters).
    static std::wstring HashIdentifier(const std::wstring& text);
    // Both the verifier and the salt are there; logins skip other data.
    static bool IsValid(const SRPPasswordData& data);
    // Throws CSerializationException for an empty verifier or salt.
    static klhelper::ByteArrayTuple SerializePasswordData(const SRPPasswordData& data);
    // Throws CSerializationException for a truncated or over-long record.
    static SRPPasswordData DeserializePasswordData(const klhelper::ByteArrayTuple& bytes);
};

}  // namespace klshared
