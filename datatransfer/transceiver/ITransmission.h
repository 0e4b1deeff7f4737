#pragma once

#include <cstdint>

namespace kldatatransceiver
{

// One end of one transmission (the data sender or the data receiver).
class ITransmission
{
public:
    virtual ~ITransmission() = default;
    // Ends the transmission with the given identifier as aborted.
    virtual void StopTransmission(std::uint32_t transmissionId) = 0;
    virtual std::uint32_t GetTransmissionId() const = 0;
};

}  // namespace kldatatransceiver
