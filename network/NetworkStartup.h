#pragma once

#include <memory>
#include <string>

#include "core/net/ProxyOptions.h"

namespace klnetwork
{

// The hooks through which the network side calls back into the program that
// hosts it. The interface process implements it with hooks that do nothing.
class IKLNetwork
{
public:
    virtual ~IKLNetwork() = default;
};

// Creates the process-wide objects of a network side running in this process.
void InitializeNetwork(std::shared_ptr<IKLNetwork> hooks);

// Starts the network side in this process with the interface language, the
// network mode and an optional proxy; writes the log header among its first
// steps. False when it was started already or InitializeNetwork did not run.
bool StartupQuorlix(const std::wstring& language, int networkMode,
                    std::shared_ptr<klhelper::ProxyOptions> proxy);

// Stops a started network side, once; otherwise does nothing. Any thread;
// serialised with the start-up.
void ShutdownQuorlix();

// Whether StartupQuorlix ran and ShutdownQuorlix has not.
bool IsNetworkStarted();

}  // namespace klnetwork
