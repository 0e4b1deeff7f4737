#pragma once

#include <cstdint>

namespace klhelper
{
// The fields of an instant-support case in the contact list's commands: the
// master's answers and pushed cases, which InstantSupportData reads, and the
// requests that create and modify a case. Texts are UTF-16LE, numbers 4
// bytes.
namespace instantsupport
{
// The case's number (the support session identifier's).
constexpr std::uint8_t kParamNumber = 200;
// Only in the request that creates a case: its session password in the
// clear, beside the encrypted form.
constexpr std::uint8_t kParamPassword = 201;
constexpr std::uint8_t kParamGroupId = 202;
constexpr std::uint8_t kParamWaitingMessage = 203;
// In the meta data of a supporter's connection request the same field holds
// the session code.
constexpr std::uint8_t kParamSessionCode = 203;
constexpr std::uint8_t kParamCustomerName = 204;
constexpr std::uint8_t kParamCustomerEmail = 205;
constexpr std::uint8_t kParamSummary = 206;
constexpr std::uint8_t kParamCustomApi = 207;
// The first of ten custom texts, in consecutive fields.
constexpr std::uint8_t kParamFirstCustomText = 208;
constexpr std::uint8_t kParamAssignedAccount = 218;
constexpr std::uint8_t kParamSupporterMachine = 219;
constexpr std::uint8_t kParamCustomerMachine = 220;
// Only in a supporter's connection request: the SRP verifier of the
// session and its salt.
constexpr std::uint8_t kParamPasswordVerifier = 221;
constexpr std::uint8_t kParamVerifierSalt = 222;
// One byte; 2: closed.
constexpr std::uint8_t kParamState = 223;
// Points in time as texts in ISO form.
constexpr std::uint8_t kParamCreatedAt = 224;
constexpr std::uint8_t kParamValidUntil = 225;
constexpr std::uint8_t kParamAssignedAt = 226;
constexpr std::uint8_t kParamClosedAt = 227;
// A supported side keeps both, as its session's first and second value.
constexpr std::uint8_t kParamCreatorAccount = 228;
constexpr std::uint8_t kParamCreatorCompany = 229;
// The session password encrypted with the group's key, passed on unchanged.
constexpr std::uint8_t kParamEncryptedPassword = 230;
// A narrow text.
constexpr std::uint8_t kParamCustomerOnlineAt = 231;
// The creating client's product version.
constexpr std::uint8_t kParamVersion = 232;
constexpr std::uint8_t kParamSupportedFeatures = 233;
constexpr std::uint8_t kParamSupportedFeatures2 = 234;
constexpr std::uint8_t kParamExtraText = 235;
constexpr std::uint8_t kParamExtraValue = 236;
}  // namespace instantsupport
}  // namespace klhelper
