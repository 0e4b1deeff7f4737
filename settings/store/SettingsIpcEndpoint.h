#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace klhelper
{
class BCommand;
}

namespace klshared
{

// What the settings classes use of the process's IPC endpoint: its own
// process type, the types of the connected peers and a plain send. The IPC
// layer's endpoint implements it; until the link exists there is none.
//
// Process types are bit masks: 1 the service, 2 the interface, 4 the
// desktop process, 8 a further process type.
class ISettingsIpcEndpoint
{
public:
    static constexpr std::uint32_t kServiceProcessType = 1;
    static constexpr std::uint32_t kInterfaceProcessType = 2;

    virtual ~ISettingsIpcEndpoint() = default;

    virtual std::uint32_t GetOwnProcessType() const = 0;
    // The types of the peers whose link initialisation arrived and that are
    // still connected.
    virtual std::uint32_t GetConnectedPeerTypes() const = 0;
    // Delivers the command to every connected peer whose type is in the mask,
    // without waiting for an answer.
    virtual void SendCommand(const klhelper::BCommand& command, std::uint32_t destinationMask) = 0;

    // How a response callback ends: the answer arrived, the time-out passed,
    // or the wait was cancelled (the addressed peer went away, the link shut
    // down); the command is empty unless answered.
    enum ResponseResult : int
    {
        ResponseAnswered = 0,
        ResponseTimedOut = 1,
        ResponseCancelled = 2
    };
    using ResponseCallback = std::function<void(const klhelper::BCommand&, ResponseResult)>;

    // Sends the command and registers `callback` for its answer (matched by
    // the command ID the endpoint puts into parameter 255) under the
    // destination mask, so that the link cancels it when those peers
    // disconnect or the link shuts down; `timeoutSeconds` 0 waits without a
    // limit. The callback runs exactly once, on the thread that delivers the
    // outcome; it may destroy the caller's objects but not the endpoint.
    // Returns the command ID; 0 when refused (the callback then has already
    // heard the cancellation).
    //
    // An endpoint that cannot route answers keeps this default: it logs a
    // warning, sends the command plainly and cancels the callback at once.
    virtual std::uint32_t SendCommandWithResponse(const klhelper::BCommand& command,
                                                  std::uint32_t destinationMask,
                                                  ResponseCallback callback,
                                                  std::uint32_t timeoutSeconds);

    // The connected peers without the service.
    std::uint32_t GetPeerDestinationMask() const
    {
        return GetConnectedPeerTypes() & ~kServiceProcessType;
    }
};

// The process-wide endpoint; empty until the link exists. Readers get a
// counted copy; both operations may run on any thread.
std::shared_ptr<ISettingsIpcEndpoint> GetSettingsIpcEndpoint();
void SetSettingsIpcEndpoint(std::shared_ptr<ISettingsIpcEndpoint> endpoint);

// Sends an information value to the service: a command of type 23, class 1
// with parameter 1 the report parameter number and parameter 2 the value,
// both little-endian (4 and 8 bytes).
void SendInfoValue(ISettingsIpcEndpoint& endpoint, std::uint32_t parameterNumber,
                   std::int64_t value);
// The same command with parameter 3 a text instead of parameter 2.
void SendInfoText(ISettingsIpcEndpoint& endpoint, std::uint32_t parameterNumber,
                  const std::wstring& text);

}  // namespace klshared
