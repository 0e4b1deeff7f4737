#pragma once

#include "network/sessions/datapath/DataCmdSender.h"

namespace klnetwork
{

// The data sender of a stream-based session once its local participant is
// registered: every command goes to the session's stream manager, which
// routes it into one of the meeting's streams.
//
// Threads: any (the stream manager guards its streams).
class StreamedDataCmdSender : public DataCmdSender
{
public:
    using DataCmdSender::DataCmdSender;

    void SendBCommand(const klhelper::BCommand& command) override;
};

}  // namespace klnetwork
