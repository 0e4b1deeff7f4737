/*
 * A contract in pure virtual calls for following running transfers by number. A status is created
 * under a key with its total; items, item states and received bytes are then reported against that
 * key and an item index until the status is finished with a code. The remaining calls decide on
 * and send notices, manage the log drivers and cancel by key, so callers need no knowledge of the
 * implementing class.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kldatatransceiver
{

// Only pointers to these types appear below, so declarations suffice; code that uses the objects
// includes their own headers.
class DataTransceiverStatus;
class IDataTransceiverLogDriver;
class ITransmission;

// The status handler as the transmissions and the interface use it; see
// DataTransceiverStatusHandler.
class IDataTransceiverStatusHandler
{
public:
    // Virtual, so that deleting through this interface also runs the derived destructor.
    virtual ~IDataTransceiverStatusHandler() = default;
    virtual void AddLogDriver(const std::shared_ptr<IDataTransceiverLogDriver>& driver) = 0;
    virtual void RemoveLogDriver(const std::shared_ptr<IDataTransceiverLogDriver>& driver) = 0;
    virtual void CreateStatus(std::uint32_t direction, const std::weak_ptr<ITransmission>& target,
                              std::uint32_t key, std::uint64_t total, std::uint64_t participant,
                              bool flag) = 0;
    virtual bool AddItem(std::uint32_t key, std::uint32_t index, std::uint32_t firstValue,
                         std::uint32_t secondValue, const std::wstring& name) = 0;
    virtual bool FinishStatus(std::uint32_t key, std::uint32_t code) = 0;
    virtual bool SetItemState(std::uint32_t key, std::uint32_t index, std::uint32_t state) = 0;
    virtual bool AddItemBytes(std::uint32_t key, std::uint32_t index, std::uint32_t bytes) = 0;
    virtual std::uint32_t GetKind() const = 0;
    virtual bool ShouldReport(const std::shared_ptr<DataTransceiverStatus>& status) = 0;
    virtual void Notify(const std::shared_ptr<DataTransceiverStatus>& status,
                        const std::wstring& message, std::uint32_t displayMilliseconds) = 0;
    virtual void ForwardToDriver(std::uint32_t driver, std::uint32_t first,
                                 std::uint32_t second) = 0;
    virtual void Cancel(std::uint32_t key) = 0;
    virtual std::shared_ptr<DataTransceiverStatus> GetStatus(std::uint32_t key) const = 0;
};

}  // namespace kldatatransceiver
