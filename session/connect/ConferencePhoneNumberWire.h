#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "session/connect/CConnectParam.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{

// One telephone dial-in entry as the master and the meeting side send it,
// all integers little-endian: u32 country ID, then four texts (country name,
// dial code, number, note), each a u16 count of UTF-16 units followed by
// the units, then the u32 value.
//
// Throws klhelper::CException for an entry that is cut short or carries
// bytes after its value (the entry is one item of a vector parameter, so
// its length is known). Pure functions; any thread.
ConferencePhoneNumber ReadConferencePhoneNumber(const std::uint8_t* bytes, std::size_t length);
klhelper::ByteArrayTuple WriteConferencePhoneNumber(const ConferencePhoneNumber& entry);

// Every item of a vector parameter read as an entry; throws on the first
// malformed item.
std::vector<ConferencePhoneNumber> ReadConferencePhoneList(
    const std::vector<klhelper::ByteArrayTuple>& items);

// The telephone list in a command's vector parameter `number`: false when
// the parameter is absent. Each entry is read within its own item, so an
// entry can neither reach into the next one nor leave bytes unread. Throws
// klhelper::CException for a malformed list or entry, leaving `list` as it
// was.
bool ReadConferencePhoneListParam(const klhelper::BCommand& command, std::uint8_t number,
                                  std::vector<ConferencePhoneNumber>& list);

}  // namespace klshared
