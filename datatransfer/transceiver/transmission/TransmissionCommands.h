#pragma once

#include <cstdint>
#include <memory>

#include "datatransfer/transceiver/DataTransceiverCommands.h"

namespace kldatatransceiver
{

class DataTransceiverBaseParticipantOptions;

// The head of a chunks command of a data sender or receiver: the stream
// (246), the transmission (2), the sender's or receiver's kind (100) and the
// options' kind (101).
DataTransceiverChunks TransmissionChunksHead(const DataTransceiverBaseParticipantOptions& options,
                                             std::uint32_t streamId, std::uint32_t transmissionId,
                                             std::uint32_t kind);

// The first byte of a parameter; 0 when it is absent or empty.
std::uint8_t FirstByteOfParam(const klhelper::BCommand& command, std::uint8_t number);

// Sends a chunks command to the partner through the options' socket with
// the control flags; false when there are no options, no socket or no
// stream (stream 0), or the socket refused it.
bool SendTransmissionChunks(const std::shared_ptr<DataTransceiverBaseParticipantOptions>& options,
                            const DataTransceiverChunks& chunks);

}  // namespace kldatatransceiver
