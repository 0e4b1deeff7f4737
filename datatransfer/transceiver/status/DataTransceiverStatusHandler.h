#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "datatransfer/transceiver/status/DataTransceiverStatus.h"
#include "datatransfer/transceiver/status/IDataTransceiverStatusHandler.h"

namespace kldatatransceiver
{

// Reports slow transfers to the user. One status per running transmission
// adds up the bytes of its items; a status stays silent for its first three
// seconds and for good when it has reached half its total by then, and once
// reporting it gives at most one notice a second and a last one when it
// finishes. Notices go to the registered log drivers that the derived class
// lets show the status.
//
// Threads: the transmission threads and the interface; the status map and
// the driver map have mutexes of their own. Must be held by a shared pointer
// (Notify builds the cancel action on a reference to itself).
class DataTransceiverStatusHandler
    : public IDataTransceiverStatusHandler,
      public std::enable_shared_from_this<DataTransceiverStatusHandler>
{
public:
    using Drivers = std::vector<std::shared_ptr<IDataTransceiverLogDriver>>;
    using Clock = std::function<StatusTime()>;

    // The display times of a progress notice and of the last one.
    static constexpr std::uint32_t kProgressDisplayMilliseconds = 60000;
    static constexpr std::uint32_t kFinalDisplayMilliseconds = 1000;
    // The end code of a complete transfer.
    static constexpr std::uint32_t kCodeComplete = 6;

    void AddLogDriver(const std::shared_ptr<IDataTransceiverLogDriver>& driver) override;
    void RemoveLogDriver(const std::shared_ptr<IDataTransceiverLogDriver>& driver) override;
    void CreateStatus(std::uint32_t direction, const std::weak_ptr<ITransmission>& target,
                      std::uint32_t key, std::uint64_t total, std::uint64_t participant,
                      bool flag) override;
    bool AddItem(std::uint32_t key, std::uint32_t index, std::uint32_t firstValue,
                 std::uint32_t secondValue, const std::wstring& name) override;
    bool FinishStatus(std::uint32_t key, std::uint32_t code) override;
    bool SetItemState(std::uint32_t key, std::uint32_t index, std::uint32_t state) override;
    bool AddItemBytes(std::uint32_t key, std::uint32_t index, std::uint32_t bytes) override;
    std::uint32_t GetKind() const override { return m_kind; }
    bool ShouldReport(const std::shared_ptr<DataTransceiverStatus>& status) override;
    void Notify(const std::shared_ptr<DataTransceiverStatus>& status, const std::wstring& message,
                std::uint32_t displayMilliseconds) override;
    void ForwardToDriver(std::uint32_t driver, std::uint32_t first, std::uint32_t second) override;
    void Cancel(std::uint32_t key) override;
    std::shared_ptr<DataTransceiverStatus> GetStatus(std::uint32_t key) const override;

    // The notice text with "%1%" for the percentage.
    virtual std::wstring GetProgressFormat() const = 0;
    // The title of the notice (its cancel text).
    virtual std::wstring GetCancelText() const = 0;
    // 1 when the driver shows the status.
    virtual std::uint32_t DecideDriver(const std::shared_ptr<DataTransceiverStatus>& status,
                                       std::uint32_t driver) const = 0;

protected:
    // Registers each driver in order; `clock` gives the current time (the
    // system clock when empty).
    DataTransceiverStatusHandler(std::uint32_t kind, const std::shared_ptr<Drivers>& drivers,
                                 Clock clock = Clock());

private:
    void NotifyProgress(const std::shared_ptr<DataTransceiverStatus>& status);
    std::wstring FormatProgress(std::uint32_t percentage) const;

    const std::uint32_t m_kind;
    const Clock m_clock;
    mutable std::mutex m_statusMutex;
    std::map<std::uint32_t, std::shared_ptr<DataTransceiverStatus>> m_statuses;
    std::mutex m_driverMutex;
    std::map<std::uint32_t, std::shared_ptr<IDataTransceiverLogDriver>> m_drivers;
};

}  // namespace kldatatransceiver
