#include "core/measurement/ClientBandwidthResult.h"

#include "core/bytes/ByteArrayTuple.h"
#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommand.h"

namespace klhelper
{

std::vector<ClientBandwidthResult> ReadClientBandwidthResults(const BCommand& command,
                                                              std::uint8_t number)
{
    return command
        .GetParamVector(number,
                        [](const ByteArrayTuple& element)
                        {
                            ClientBandwidthResult result;
                            if (element.Length() == ClientBandwidthResult::kSize)
                            {
                                const std::uint8_t* bytes = element.Data();
                                result.id = ReadLE32(bytes);
                                result.kind = ReadLE32(bytes + 4);
                                result.value = ReadLE32(bytes + 8);
                                result.reliability = ReadLE32(bytes + 12);
                            }
                            return result;
                        })
        .second;
}

void WriteClientBandwidthResults(BCommand& command, std::uint8_t number,
                                 const std::vector<ClientBandwidthResult>& results)
{
    command.SetParamVector(number, results,
                           [](const ClientBandwidthResult& result)
                           {
                               std::uint8_t bytes[ClientBandwidthResult::kSize];
                               WriteLE32(bytes, result.id);
                               WriteLE32(bytes + 4, result.kind);
                               WriteLE32(bytes + 8, result.value);
                               WriteLE32(bytes + 12, result.reliability);
                               return ByteArrayTuple::Copy(bytes, sizeof(bytes));
                           });
}

}  // namespace klhelper
