#pragma once

#include <cstdint>

namespace klguibackend
{
// The signed-in account's own requests of the contact-list class 3 beside
// its login (AccountLoginCommands.h): login tokens, the password change,
// the logout and the visibility. Integers are 4 bytes unless said; texts
// UTF-16LE.
namespace accountrequest
{
// A new login token (type 97); its answer names the token.
namespace token
{
constexpr std::uint8_t kType = 97;
constexpr std::uint8_t kParamSalt = 97;
// The SRP verifier of the salt, the account ID as text and the token.
constexpr std::uint8_t kParamVerifier = 99;
constexpr std::uint8_t kParamSecret = 101;
// The account's data key wrapped with a key derived from the token.
constexpr std::uint8_t kParamWrappedAccountKey = 90;
// One byte, 1, and the lifetime: only for a token with a lifetime.
constexpr std::uint8_t kParamHasLifetime = 202;
constexpr std::uint8_t kParamLifetime = 203;
// The answer: the new token's ID.
constexpr std::uint8_t kParamTokenId = 100;
}  // namespace token

// Deleting a login token (type 98).
namespace tokendeletion
{
constexpr std::uint8_t kType = 98;
constexpr std::uint8_t kParamTokenId = 100;
constexpr std::uint8_t kParamSecret = 101;
}  // namespace tokendeletion

// The salt of the current password (type 100, no fields of its own); its
// answer carries the salt.
namespace salt
{
constexpr std::uint8_t kType = 100;
constexpr std::uint8_t kParamSalt = 97;
}  // namespace salt

// The password change (type 17).
namespace passwordchange
{
constexpr std::uint8_t kType = 17;
// Always 1.
constexpr std::uint8_t kParamVersion = 202;
// The new password's verifier under the new salt.
constexpr std::uint8_t kParamNewVerifier = 99;
constexpr std::uint8_t kParamNewSalt = 97;
// The old password's verifier under the salt the server answered.
constexpr std::uint8_t kParamOldVerifier = 203;
// The account's data key wrapped with a key derived from the new password.
constexpr std::uint8_t kParamWrappedAccountKey = 90;
}  // namespace passwordchange

// The logout (type 5).
namespace logout
{
constexpr std::uint8_t kType = 5;
constexpr std::uint8_t kParamMachineId = 16;
// One byte: 1 keeps the login token, 0 deletes it.
constexpr std::uint8_t kParamKeepToken = 200;
}  // namespace logout

// The account's visibility (type 33); a failed answer names the server's
// message.
namespace visibility
{
constexpr std::uint8_t kType = 33;
constexpr std::uint8_t kParamMachineId = 16;
constexpr std::uint8_t kParamOnlineState = 39;
constexpr std::uint8_t kParamServerMessage = 3;
}  // namespace visibility
}  // namespace accountrequest
}  // namespace klguibackend
