#pragma once

#include <cstdint>

namespace klnetwork
{
// The fields of the console's session log: the request that a session be
// logged and its answer (class 8, over the meeting authentication's sender),
// and the session record sent to the master when the session ends (class 3).
namespace consolelog
{
// The log request.
constexpr std::uint8_t kRequestAccount = 100;
constexpr std::uint8_t kRequestCompany = 101;
constexpr std::uint8_t kRequestKind = 102;
// UTF-8 texts: the client GUID and the extra client data (JSON).
constexpr std::uint8_t kRequestClientGuid = 103;
constexpr std::uint8_t kRequestClientData = 104;

// The answer: the console's GUID of the logged session (UTF-8).
constexpr std::uint8_t kAnswerSessionGuid = 100;

// The session record; times are UTF-8 ISO texts of the router clock.
constexpr std::uint8_t kRecordClientGuid = 1;
constexpr std::uint8_t kRecordAccount = 2;
constexpr std::uint8_t kRecordCompany = 3;
constexpr std::uint8_t kRecordLocalEndpoint = 4;
constexpr std::uint8_t kRecordPartner = 5;
constexpr std::uint8_t kRecordKind = 6;
constexpr std::uint8_t kRecordStart = 7;
constexpr std::uint8_t kRecordEnd = 8;
constexpr std::uint8_t kRecordClientData = 9;
}  // namespace consolelog
}  // namespace klnetwork
