#include "network/securenetwork/relay/SecureNetworkRelayCommands.h"

#include "core/errors/CException.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "crypto/securechannel/SecureNetworkData.h"

namespace klnetwork
{
namespace SecureNetworkRelay
{

namespace
{
constexpr std::uint8_t kRecordType = 1;
constexpr std::uint8_t kRecordClass = 17;
}  // namespace

klhelper::BCommand BuildDataRecord(const klencrypt::SecureNetworkData& data, std::uint32_t dataID)
{
    klhelper::BCommand record(kRecordType, kRecordClass, nullptr);
    klhelper::AddParamUInt32(record, 1, data.sender);
    klhelper::AddParamUInt32(record, 2, data.receiver);
    record.AddParam(3, data.payload.Serialize());
    klhelper::AddParamUInt32(record, 4, data.serialNumber);
    klhelper::AddParamUInt32(record, 5, dataID);
    return record;
}

bool ReadDataRecord(const klhelper::BCommand& record, klencrypt::SecureNetworkData& data,
                    std::uint32_t& dataID)
{
    if (record.GetCommandType() != kRecordType ||
        record.GetParamUChar(klhelper::BCommand::kParamCommandClass).second != kRecordClass)
    {
        return false;
    }
    try
    {
        data.payload.Deserialize(record.GetParam(3));
    }
    catch (const klhelper::CException&)
    {
        return false;
    }
    data.sender = record.GetParamUInt(1).second;
    data.receiver = record.GetParamUInt(2).second;
    data.serialNumber = record.GetParamUInt(4).second;
    dataID = record.GetParamUInt(5).second;
    return true;
}

}  // namespace SecureNetworkRelay
}  // namespace klnetwork
