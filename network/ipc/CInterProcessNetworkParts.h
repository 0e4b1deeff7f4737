#pragma once

// The server's internal records, for its implementation files only.

#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "app/utilities/BlockInformation.h"
#include "core/wire/BCommand.h"
#include "network/ipc/CInterProcessNetwork.h"

namespace klnetwork
{

struct CInterProcessNetwork::QueuedCommand
{
    klhelper::BCommand command;
    std::uint32_t remainingMask = 0;
    std::uint32_t targetProcessId = 0;
};

// The shared block state of the interface: ID with the values A, B and C
// (blocked-until, block count and failed attempts of the record). Records of
// partner addresses are kept apart from those of partner IDs, so that a
// number can be both without the two sharing a record.
struct BlockInformationTable
{
    std::mutex mutex;
    std::list<klclientbase::BlockInformation> records;
    std::list<klclientbase::BlockInformation> addressRecords;
};

// The handlers of pending proxy dialogs: every one of them gets the next
// answer, then all are released.
struct ProxyDialogs
{
    std::mutex mutex;
    boost::signals2::signal<void(bool, const IpcProxyInfo&)> answer;
};

}  // namespace klnetwork
