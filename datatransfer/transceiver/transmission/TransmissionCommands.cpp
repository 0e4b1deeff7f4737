#include "datatransfer/transceiver/transmission/TransmissionCommands.h"

#include "datatransfer/transceiver/options/DataTransceiverBaseParticipantOptions.h"
#include "session/channel/CPseudoSocket.h"

namespace kldatatransceiver
{

namespace
{

constexpr std::uint32_t kTransmissionDestinationMask = 1;

}  // namespace

DataTransceiverChunks TransmissionChunksHead(const DataTransceiverBaseParticipantOptions& options,
                                             std::uint32_t streamId, std::uint32_t transmissionId,
                                             std::uint32_t kind)
{
    DataTransceiverChunks chunks;
    chunks.streamId = streamId;
    chunks.transmissionId = transmissionId;
    chunks.privateValue = static_cast<std::uint8_t>(kind);
    chunks.optionsKind = options.GetType();
    return chunks;
}

std::uint8_t FirstByteOfParam(const klhelper::BCommand& command, std::uint8_t number)
{
    const auto bytes = command.GetParam(number);
    return bytes.Length() > 0 && bytes.Data() != nullptr ? bytes.Data()[0] : 0;
}

bool SendTransmissionChunks(const std::shared_ptr<DataTransceiverBaseParticipantOptions>& options,
                            const DataTransceiverChunks& chunks)
{
    if (!options || chunks.streamId.value_or(0) == 0)
    {
        return false;
    }
    const auto socket = options->GetPseudoSocket();
    if (!socket)
    {
        return false;
    }
    const auto command = chunks.Build();
    return socket->Send(*command, kControlCommandFlags, kTransmissionDestinationMask, nullptr, 0);
}

}  // namespace kldatatransceiver
