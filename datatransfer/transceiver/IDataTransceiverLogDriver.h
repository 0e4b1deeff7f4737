#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kldatatransceiver
{

class DataTransceiverStatus;

// A receiver of transfer notices, implemented by the interface. Called by
// the status handler under its driver mutex: a driver must not call back
// into AddLogDriver, RemoveLogDriver or ForwardToDriver from Show.
class IDataTransceiverLogDriver
{
public:
    virtual ~IDataTransceiverLogDriver() = default;
    // The key of the driver in the handler's map.
    virtual std::uint32_t GetId() const = 0;
    // A per-status object of the driver, or none.
    virtual std::shared_ptr<void> CreateStatusEntry() = 0;
    virtual void Signal(std::uint32_t first, std::uint32_t second) = 0;
    // Shows or updates the notice of a status; `cancel` cancels its
    // transmission.
    virtual void Show(const std::shared_ptr<DataTransceiverStatus>& status,
                      const std::wstring& message, const std::wstring& title,
                      std::uint32_t displayMilliseconds, const std::function<void()>& cancel) = 0;
};

}  // namespace kldatatransceiver
