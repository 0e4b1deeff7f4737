#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace klhelper
{
class CCommand;
}

namespace klasiolib
{

// The payload of CMD_IDENTIFY: eight u32 fields, little-endian, 32 bytes.
//   0 clientID            the sender's client ID
//   4 word1, 8 word2      two values the keep-alive login supplies (0 until then)
//  12 word3               major version, 2
//  16 version             identify version (minor), 41
//  20 featureFlags        the sender's feature flags, 0x000161D7
//  24 supportedFeatures   present when featureFlags has 0x100
//  28 supportedFeatures2  present when featureFlags has 0x4000
struct IdentifyRecord
{
    static constexpr std::size_t kSize = 32;
    static constexpr std::size_t kMinimumSize = 20;

    std::uint32_t clientID = 0;
    std::uint32_t word1 = 0;
    std::uint32_t word2 = 0;
    std::uint32_t word3 = 0;
    std::uint32_t version = 0;
    std::uint32_t featureFlags = 0;
    std::uint32_t supportedFeatures = 0;
    std::uint32_t supportedFeatures2 = 0;

    std::uint32_t GetMajorVersion() const { return word3; }
    std::uint32_t GetMinorVersion() const { return version; }
};

constexpr std::uint32_t kIdentifyMajorVersion = 2;
constexpr std::uint32_t kIdentifyVersion = 41;
constexpr std::uint32_t kIdentifyFeatureFlags = 0x000161D7;
// The identify version from which the record carries feature flags.
constexpr std::uint32_t kIdentifyVersionWithFeatureFlags = 41;
// Identify versions below this one get no session ID.
constexpr std::uint32_t kIdentifyVersionWithSessionID = 37;
constexpr std::uint32_t kIdentifyHasSupportedFeatures = 0x100;
constexpr std::uint32_t kIdentifyHasSupportedFeatures2 = 0x4000;

// This side's record: its client ID (transport settings), words 1 and 2 as
// given, 2, 41, 0x000161D7 and the two supported-feature masks. Any thread.
void FillIdentifyCommandData(IdentifyRecord& record, std::uint32_t word1 = 0,
                             std::uint32_t word2 = 0);

// The record of a received payload of at least 20 bytes (none for a shorter
// one): fields 0, 1, 3 and 4 always; from 32 bytes on field 2, field 5 when
// the version is above 40, fields 6 and 7 when field 5 has 0x100 and 0x4000.
// Every field not read is 0.
std::optional<IdentifyRecord> ParseIdentifyRecord(const std::uint8_t* payload, std::size_t length);

klhelper::CCommand MakeIdentifyCommand(const IdentifyRecord& record);

}  // namespace klasiolib
