#pragma once

#include <cstdint>
#include <string>

#include "core/bytes/ByteArray.h"
#include "core/wire/BCommand.h"

namespace klencrypt
{

// A signed statement of the signed-in account for one service, handed to a
// server or partner in place of the password. The token is a BCommand of
// type 11 and class 26 in its wire form:
//   1 first issuer value (u32), 2 account ID (u32, only when not 0),
//   3 second issuer value (u32), 4 16-byte random nonce, 5 service name
//   (narrow text, absent when empty), 6 and 8 the byte 0, 10 a value the
//   partner login reads (never written here), 11 the u32 1 (with 2).
// The signature is HMAC-SHA-512 over the serialised token, keyed with the MAC
// key the account received at sign-in. This class never checks a signature:
// only the key's holder can. Immutable after construction.
class LoginToken
{
public:
    // Builds, serialises and signs a new token. Failures of the random
    // generator and the MAC key pass through.
    LoginToken(std::uint32_t accountID, std::uint32_t firstIssuerValue,
               std::uint32_t secondIssuerValue, const std::string& serviceName,
               const klhelper::ByteArray& macKey);
    // Keeps copies of a received token and signature. Never throws for
    // malformed bytes: a token that is not exactly one command reads as
    // empty and is not valid.
    LoginToken(const klhelper::ByteArray& serializedToken, const klhelper::ByteArray& signature);

    const klhelper::ByteArray& GetSerializedToken() const { return m_serializedToken; }
    const klhelper::ByteArray& GetSignature() const { return m_signature; }

    std::uint32_t GetAccountID() const;
    std::string GetServiceName() const;
    std::uint32_t GetParameter10() const;

    // The form check: token and signature present, a service name, non-zero
    // values 1 to 3, type 11 and class 26. A token without account ID is
    // never valid.
    bool IsValid() const;

private:
    klhelper::ByteArray m_serializedToken;
    klhelper::ByteArray m_signature;
    klhelper::BCommand m_token;
};

}  // namespace klencrypt
