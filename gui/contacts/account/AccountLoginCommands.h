#pragma once

#include <cstdint>

namespace klguibackend
{
// The account login's command (type 4 of the contact-list class 3) and the
// fields of its steps and of the server's answers. Integers are 4 bytes
// unless said; texts UTF-16LE.
namespace accountlogin
{
constexpr std::uint8_t kType = 4;

// One byte: the step a command or an answer names.
constexpr std::uint8_t kParamStep = 201;
// The login name; the legacy step always, the start when the key has one.
constexpr std::uint8_t kParamAccountName = 4;
// The legacy step: the MD5 digest of the password (16 bytes).
constexpr std::uint8_t kParamPasswordDigest = 5;
// The start without a login name; the server's challenge.
constexpr std::uint8_t kParamAccountId = 6;
// This computer's numeric machine ID, in every step.
constexpr std::uint8_t kParamMachineId = 16;
// The session number of the server's challenge or success.
constexpr std::uint8_t kParamSessionNumber = 22;
constexpr std::uint8_t kParamOnlineState = 39;
constexpr std::uint8_t kParamSupportedFeatures = 40;
constexpr std::uint8_t kParamSupportedFeatures2 = 113;
// One byte, always 1.
constexpr std::uint8_t kParamClientFlag = 47;
// The interface's language.
constexpr std::uint8_t kParamLanguage = 54;
// The session proof of the SRP exchange.
constexpr std::uint8_t kParamSessionProof = 93;
constexpr std::uint8_t kParamTokenId = 100;
// The start: the SRP client public value A; the challenge: the salt.
constexpr std::uint8_t kParamSrpValue = 200;
// The challenge: the SRP server public value B.
constexpr std::uint8_t kParamServerPublicValue = 97;
// The proof: the login key's kind.
constexpr std::uint8_t kParamKeyKind = 208;
// The two-factor answer: the code the user typed.
constexpr std::uint8_t kParamTwoFactorCode = 212;
// The server's message number of an answer, and its text (failed answers:
// for messages 40 and 41; the signed-in answer: a validation reminder's
// days).
constexpr std::uint8_t kParamServerMessage = 3;
constexpr std::uint8_t kParamServerText = 11;
// The signed-in answer: the account's flags (bit 0 a version-2 account, bit
// 1 no account upgrade to continue) and its data key, wrapped with a key
// derived from the login secret.
constexpr std::uint8_t kParamAccountFlags = 202;
constexpr std::uint8_t kParamWrappedAccountKey = 90;
// The signed-in answer's account properties besides its name, ID, session
// number and flags (and the list data that the list update reads).
constexpr std::uint8_t kParamDisplayName = 33;
// The second account text (the e-mail address).
constexpr std::uint8_t kParamSecondText = 23;
constexpr std::uint8_t kParamAccountOptions = 38;
// A list of texts.
constexpr std::uint8_t kParamAccountTexts = 37;
constexpr std::uint8_t kParamAccountText83 = 83;
constexpr std::uint8_t kParamCompanyRights = 84;
// Not 0 when the account belongs to a company.
constexpr std::uint8_t kParamInCompany = 95;
constexpr std::uint8_t kParamAccountValue209 = 209;
constexpr std::uint8_t kParamAccountValue210 = 210;
// Narrow text: a point in time in the ISO basic form.
constexpr std::uint8_t kParamAccountTime = 211;
// Narrow text: where the account pictures are fetched from.
constexpr std::uint8_t kParamPictureBaseUrl = 114;
// Always 3, in every step.
constexpr std::uint8_t kParamMode = 249;
}  // namespace accountlogin
}  // namespace klguibackend
