#include "transport/sessions/keepalive/IdentifyRecord.h"

#include "core/bytes/ValueSerialization.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "settings/classes/AsioSettings.h"
#include "settings/network/FeatureMasks.h"
#include "transport/base/TransportSettings.h"

namespace klasiolib
{

void FillIdentifyCommandData(IdentifyRecord& record, std::uint32_t word1, std::uint32_t word2)
{
    record = IdentifyRecord();
    const std::shared_ptr<AsioSettings> settings = GetTransportSettings();
    record.clientID = GetTransportClientID();
    record.word1 = word1;
    record.word2 = word2;
    record.word3 = kIdentifyMajorVersion;
    record.version = kIdentifyVersion;
    record.featureFlags = kIdentifyFeatureFlags;
    record.supportedFeatures = klclientbase::GetSupportedFeatures(settings);
    // Whether the process runs as root changes nothing in the second mask on
    // this platform (klclientbase::IsSecondFeatureBit7Supported).
    record.supportedFeatures2 = klclientbase::GetSupportedFeatures2(settings);
}

std::optional<IdentifyRecord> ParseIdentifyRecord(const std::uint8_t* payload, std::size_t length)
{
    if (payload == nullptr || length < IdentifyRecord::kMinimumSize)
    {
        return std::nullopt;
    }
    IdentifyRecord record;
    record.clientID = klhelper::ReadLE32(payload);
    record.word1 = klhelper::ReadLE32(payload + 4);
    record.word3 = klhelper::ReadLE32(payload + 12);
    record.version = klhelper::ReadLE32(payload + 16);
    if (length < IdentifyRecord::kSize)
    {
        return record;
    }
    record.word2 = klhelper::ReadLE32(payload + 8);
    if (record.version < kIdentifyVersionWithFeatureFlags)
    {
        return record;
    }
    record.featureFlags = klhelper::ReadLE32(payload + 20);
    if ((record.featureFlags & kIdentifyHasSupportedFeatures) != 0)
    {
        record.supportedFeatures = klhelper::ReadLE32(payload + 24);
    }
    if ((record.featureFlags & kIdentifyHasSupportedFeatures2) != 0)
    {
        record.supportedFeatures2 = klhelper::ReadLE32(payload + 28);
    }
    return record;
}

klhelper::CCommand MakeIdentifyCommand(const IdentifyRecord& record)
{
    std::uint8_t payload[IdentifyRecord::kSize];
    const std::uint32_t fields[] = {record.clientID,
                                    record.word1,
                                    record.word2,
                                    record.word3,
                                    record.version,
                                    record.featureFlags,
                                    record.supportedFeatures,
                                    record.supportedFeatures2};
    for (std::size_t i = 0; i < 8; ++i)
    {
        klhelper::WriteLE32(payload + 4 * i, fields[i]);
    }
    return klhelper::CCommand(klhelper::CMD_IDENTIFY, payload, IdentifyRecord::kSize);
}

}  // namespace klasiolib
