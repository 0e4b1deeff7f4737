#pragma once

#include <cstdint>

#include "network/sessions/registry/KLSessionInformationMember.h"

namespace klhelper
{
class BCommand;
}

namespace klnetwork
{

// Where a session's BCommands for the partner go: the legacy data channel
// (LegacyDataCmdSender) or the meeting's streams (StreamedDataCmdSender).
// The record holds both and points at the one in use.
//
// Threads: SendBCommand may be called from any thread that sends session
// commands; GetMaxPacketSize from any thread.
class DataCmdSender : public KLSessionInformationMember
{
public:
    using KLSessionInformationMember::KLSessionInformationMember;

    // Queues the command for the partner.
    virtual void SendBCommand(const klhelper::BCommand& command) = 0;

    // The largest CCommand payload to build now: 0 without a transport
    // session; the carrier's datagram room when it reports one; else 32,768,
    // or the prioritisation settings once the session carries prioritised
    // streams, so that a large low-priority transfer cannot hold a
    // high-priority stream back for long on a stream carrier.
    std::uint32_t GetMaxPacketSize() const;
};

}  // namespace klnetwork
