#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "core/bytes/ByteArrayTuple.h"
#include "core/identity/SessionIdentifier.h"

namespace klhelper
{

class BCommand;

// What the account backend reports about one instant-support request, read
// from a contact-list command. Plain value; copy freely between threads.
// Times are UTC; not-a-date-time when absent or unreadable.
struct InstantSupportData
{
    SupportSessionIdentifier identifier;           // parameter 200
    ByteArrayTuple encryptedPassword;              // 230, passed on unchanged
    std::uint32_t groupID = 0;                     // 202
    std::wstring waitingMessage;                   // 203
    std::array<std::wstring, 10> custom;           // 208 to 217
    std::wstring customAPI;                        // 207
    std::wstring summary;                          // 206
    std::uint32_t assignedAccountID = 0;           // 218
    std::uint32_t clientIDSupporter = 0;           // 219
    std::uint32_t clientIDEndCustomer = 0;         // 220
    boost::posix_time::ptime createdAt;            // 224
    boost::posix_time::ptime validUntil;           // 225
    boost::posix_time::ptime assignedAt;           // 226
    boost::posix_time::ptime closedAt;             // 227
    boost::posix_time::ptime endCustomerOnlineAt;  // 231 (narrow text)
    std::uint32_t creatorAccountID = 0;            // 228
    std::uint32_t creatorCompanyID = 0;            // 229
    std::wstring endCustomerName;                  // 204
    std::wstring endCustomerEmail;                 // 205
    std::uint8_t state = 0;                        // 223
    std::wstring kolmarinthVersion;                // 232
    std::uint32_t supportedFeatures = 0;           // 233
    std::uint32_t supportedFeatures2 = 0;          // 234
    std::wstring extraText;                        // 235
    std::uint32_t extraValue = 0;                  // 236

    InstantSupportData();

    // Never throws for bad content: missing or malformed parameters give
    // zero, empty or not-a-date-time fields.
    static InstantSupportData FromBCommand(const BCommand& command);

    // Whether validUntil lies before the current UTC time (false when unset).
    bool IsExpired() const;
};

}  // namespace klhelper
