#pragma once

#include <cstdint>

namespace klhelper
{
// The interface's notice to the network side that a session counts for an
// account's session report (class session manager, type 23).
namespace consolereport
{
constexpr std::uint8_t kType = 23;
constexpr std::uint8_t kClass = 2;

// The account and its company (the interface's account value).
constexpr std::uint8_t kAccount = 1;
constexpr std::uint8_t kCompany = 2;
// The kind of connection reported; absent for a kind the report does not name.
constexpr std::uint8_t kKind = 3;
// The session's client GUID in the report: the partner as the interface
// names it.
constexpr std::uint8_t kClientGuid = 4;
// The local system user's name.
constexpr std::uint8_t kUserText = 5;
// The partner's name as the interface shows it, and its three codes.
constexpr std::uint8_t kPartnerName = 7;
constexpr std::uint8_t kPartnerCodeFirst = 6;
constexpr std::uint8_t kPartnerCodeSecond = 9;
constexpr std::uint8_t kPartnerCodeThird = 8;
}  // namespace consolereport
}  // namespace klhelper
