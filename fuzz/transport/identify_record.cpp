// The identify record a peer sends in CMD_IDENTIFY: whatever its length, the
// fields not present by its size, version and flags read as 0, and a record
// this side writes from what was read reads back the same.
#include <cstdint>

#include "core/wire/CCommand.h"
#include "fuzz/FuzzSupport.h"
#include "transport/sessions/keepalive/IdentifyRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const auto record = klasiolib::ParseIdentifyRecord(data, size);
    if (!record)
    {
        klfuzz::Require(size < klasiolib::IdentifyRecord::kMinimumSize);
        return 0;
    }
    if (size < klasiolib::IdentifyRecord::kSize)
    {
        klfuzz::Require(record->word2 == 0 && record->featureFlags == 0 &&
                        record->supportedFeatures == 0 && record->supportedFeatures2 == 0);
    }
    if ((record->featureFlags & klasiolib::kIdentifyHasSupportedFeatures) == 0)
    {
        klfuzz::Require(record->supportedFeatures == 0);
    }
    const klhelper::CCommand written = klasiolib::MakeIdentifyCommand(*record);
    const auto again = klasiolib::ParseIdentifyRecord(written.GetData(), written.GetLength());
    klfuzz::Require(again && again->clientID == record->clientID &&
                    again->version == record->version &&
                    again->featureFlags == record->featureFlags &&
                    again->supportedFeatures == record->supportedFeatures &&
                    again->supportedFeatures2 == record->supportedFeatures2);
    return 0;
}
