#pragma once

#include <cstdint>
#include <vector>

namespace klhelper
{

class BCommand;

// One figure about one machine as router, network side and interface pass
// it on: 16 bytes, little-endian (ID, kind, value, reliability). Kind 1 is
// a capacity in kbit/s, kind 2 a round-trip time in microseconds; a
// reliability of 0 means no figure yet.
struct ClientBandwidthResult
{
    static constexpr std::uint32_t kSize = 16;

    std::uint32_t id = 0;
    std::uint32_t kind = 0;
    std::uint32_t value = 0;
    std::uint32_t reliability = 0;

    bool operator==(const ClientBandwidthResult& other) const
    {
        return id == other.id && kind == other.kind && value == other.value &&
               reliability == other.reliability;
    }
};

// The list in a vector parameter: per element its u32 length and its bytes.
// An element of another length than 16 reads as an all-zero record; a list
// whose lengths cannot be read or run past the parameter throws CException.
// An absent parameter is an empty list.
std::vector<ClientBandwidthResult> ReadClientBandwidthResults(const BCommand& command,
                                                              std::uint8_t number);
void WriteClientBandwidthResults(BCommand& command, std::uint8_t number,
                                 const std::vector<ClientBandwidthResult>& results);

}  // namespace klhelper
