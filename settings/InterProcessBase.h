#pragma once

#include <cstdint>
#include <memory>

namespace klhelper
{
class BCommand;
}

namespace klinterprocessbase
{

// The process-wide endpoint of the local IPC link, as far as the settings
// classes send through it. The IPC layer derives the real endpoint from this
// and installs it once the link exists; until then the holder is empty.
class InterProcessBase
{
public:
    // Process types of the destination mask.
    static constexpr std::uint32_t kProcessService = 1;
    static constexpr std::uint32_t kProcessInterface = 2;
    static constexpr std::uint32_t kProcessDesktop = 4;

    virtual ~InterProcessBase() = default;

    // Delivers the command to every connected peer whose process type is in
    // the mask, without waiting for an answer. The endpoint numbers the
    // command and adds the sender's type and the mask.
    virtual void SendCommand(const klhelper::BCommand& command, std::uint32_t destinationMask) = 0;
};

// The installed endpoint (a counted reference), empty before the link exists.
// Any thread.
std::shared_ptr<InterProcessBase> GetInterProcessBase();
// Installs the endpoint; null removes it.
void SetInterProcessBase(std::shared_ptr<InterProcessBase> endpoint);

}  // namespace klinterprocessbase
