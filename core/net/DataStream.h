#pragma once

#include <cstdint>

#include "core/identity/ParticipantIdentifier.h"

namespace klhelper
{

// The description of one stream registered in a meeting: who sends it, the
// ID the meeting's router gave it, its type (StreamType) and the values of
// its registration, which the participant managers keep and pass on
// unchanged. A plain value: every holder has its own copy, so it needs no
// lock of its own.
struct DataStream
{
    ParticipantIdentifier source = InvalidParticipantIdentifier;
    std::uint32_t streamID = 0;
    std::uint32_t streamType = 0;
    // Registration parameter 101: the send priority (64 low, 128 normal,
    // 192 high).
    std::uint8_t priority = 128;
    // Registration parameter 102.
    bool property102 = false;
    // Registration parameter 103: each command starts a new compression run.
    bool restartCompression = false;
    // Registration parameter 104: meant for one target participant.
    bool privateStream = false;
    // Registration parameter 105: the compression setting.
    std::uint32_t compression = 0;
    // Registration parameter 106: the meeting network keeps a cache of it.
    bool cached = false;
    // Registration parameter 107: features a subscriber must support.
    std::uint64_t requiredFeatures = 0;
    // Parameter 108, added by the meeting network.
    std::uint32_t value108 = 0;
    // Parameter 250: the command ID of the register request answered.
    std::uint32_t answeredRequestID = 0;
};

}  // namespace klhelper
