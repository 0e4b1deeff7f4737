#include "network/securenetwork/relay/SecureNetworkRelayCommands.h"

#include "core/errors/CException.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "crypto/securechannel/SecureNetworkData.h"

namespace klnetwork
{
namespace SecureNetworkRelay
{

klhelper::BCommand BuildDataRecord(const klencrypt::SecureNetworkData& data, std::uint32_t dataID)
{
    using namespace datarecord;
    klhelper::BCommand record(kType, kClass, nullptr);
    klhelper::AddParamUInt32(record, kParamSender, data.sender);
    klhelper::AddParamUInt32(record, kParamDestination, data.receiver);
    record.AddParam(kParamCommand, data.payload.Serialize());
    klhelper::AddParamUInt32(record, kParamSerialNumber, data.serialNumber);
    klhelper::AddParamUInt32(record, kParamDataId, dataID);
    return record;
}

bool ReadDataRecord(const klhelper::BCommand& record, klencrypt::SecureNetworkData& data,
                    std::uint32_t& dataID)
{
    using namespace datarecord;
    if (record.GetCommandType() != kType ||
        record.GetParamUChar(klhelper::BCommand::kParamCommandClass).second != kClass)
    {
        return false;
    }
    try
    {
        data.payload.Deserialize(record.GetParam(kParamCommand));
    }
    catch (const klhelper::CException&)
    {
        return false;
    }
    data.sender = record.GetParamUInt(kParamSender).second;
    data.receiver = record.GetParamUInt(kParamDestination).second;
    data.serialNumber = record.GetParamUInt(kParamSerialNumber).second;
    dataID = record.GetParamUInt(kParamDataId).second;
    return true;
}

}  // namespace SecureNetworkRelay
}  // namespace klnetwork
