#include "datatransfer/transceiver/status/DataTransceiverStatusHandler.h"

#include <boost/format.hpp>

#include "datatransfer/transceiver/IDataTransceiverLogDriver.h"
#include "datatransfer/transceiver/ITransmission.h"

namespace kldatatransceiver
{
namespace
{
// A transfer qualifies for notices when it is still below half its total
// after three seconds; a reporting one is due again after a second.
constexpr std::chrono::milliseconds kSilentStart{3000};
constexpr std::uint32_t kSlowBelowPercent = 50;
constexpr std::chrono::milliseconds kReportInterval{1000};
}  // namespace

DataTransceiverStatusHandler::DataTransceiverStatusHandler(std::uint32_t kind,
                                                           const std::shared_ptr<Drivers>& drivers,
                                                           Clock clock)
    : m_kind(kind),
      m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); }))
{
    if (drivers)
    {
        for (const auto& driver : *drivers)
        {
            AddLogDriver(driver);
        }
    }
}

void DataTransceiverStatusHandler::AddLogDriver(
    const std::shared_ptr<IDataTransceiverLogDriver>& driver)
{
    if (!driver)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_driverMutex);
    m_drivers[driver->GetId()] = driver;
}

void DataTransceiverStatusHandler::RemoveLogDriver(
    const std::shared_ptr<IDataTransceiverLogDriver>& driver)
{
    if (!driver)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_driverMutex);
    m_drivers.erase(driver->GetId());
}

void DataTransceiverStatusHandler::CreateStatus(std::uint32_t direction,
                                                const std::weak_ptr<ITransmission>& target,
                                                std::uint32_t key, std::uint64_t total,
                                                std::uint64_t participant, bool flag)
{
    const auto status = std::make_shared<DataTransceiverStatus>(
        direction, target, flag,
        klhelper::ParticipantIdentifier(static_cast<std::int64_t>(participant)), total, m_clock());
    {
        std::lock_guard<std::mutex> lock(m_statusMutex);
        m_statuses[key] = status;
    }
    std::lock_guard<std::mutex> lock(m_driverMutex);
    for (const auto& [identifier, driver] : m_drivers)
    {
        if (auto entry = driver->CreateStatusEntry())
        {
            status->SetDriverEntry(identifier, entry);
        }
    }
}

bool DataTransceiverStatusHandler::AddItem(std::uint32_t key, std::uint32_t index,
                                           std::uint32_t firstValue, std::uint32_t secondValue,
                                           const std::wstring& name)
{
    const auto status = GetStatus(key);
    if (!status)
    {
        return false;
    }
    status->SetItem(index,
                    std::make_shared<DataTransceiverStatusItem>(firstValue, secondValue, name));
    NotifyProgress(status);
    return true;
}

bool DataTransceiverStatusHandler::AddItemBytes(std::uint32_t key, std::uint32_t index,
                                                std::uint32_t bytes)
{
    const auto status = GetStatus(key);
    if (!status)
    {
        return false;
    }
    status->AddItemBytes(index, bytes);
    NotifyProgress(status);
    return true;
}

void DataTransceiverStatusHandler::NotifyProgress(
    const std::shared_ptr<DataTransceiverStatus>& status)
{
    if (ShouldReport(status))
    {
        Notify(status, FormatProgress(status->GetPercentage()), kProgressDisplayMilliseconds);
        status->SetLastReport(m_clock());
    }
}

bool DataTransceiverStatusHandler::SetItemState(std::uint32_t key, std::uint32_t index,
                                                std::uint32_t state)
{
    const auto status = GetStatus(key);
    if (!status)
    {
        return false;
    }
    status->SetItemState(index, state);
    // Without the flag one item is the whole transfer.
    if (!status->GetFlag())
    {
        FinishStatus(key, state);
    }
    return true;
}

bool DataTransceiverStatusHandler::FinishStatus(std::uint32_t key, std::uint32_t code)
{
    std::shared_ptr<DataTransceiverStatus> status;
    {
        std::lock_guard<std::mutex> lock(m_statusMutex);
        const auto found = m_statuses.find(key);
        if (found == m_statuses.end())
        {
            return false;
        }
        status = found->second;
        m_statuses.erase(found);
    }
    status->SetResult(code);
    if (status->IsReporting())
    {
        const std::uint32_t percentage = code == kCodeComplete ? 100 : status->GetPercentage();
        Notify(status, FormatProgress(percentage), kFinalDisplayMilliseconds);
    }
    return true;
}

bool DataTransceiverStatusHandler::ShouldReport(
    const std::shared_ptr<DataTransceiverStatus>& status)
{
    if (!status)
    {
        return false;
    }
    const StatusTime now = m_clock();
    if (!status->IsReporting())
    {
        const auto sinceCreation =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - status->GetCreated());
        if (sinceCreation > kSilentStart && status->GetPercentage() < kSlowBelowPercent)
        {
            status->SetReporting(true);
        }
    }
    if (!status->IsReporting())
    {
        return false;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - status->GetLastReport()) >
           kReportInterval;
}

void DataTransceiverStatusHandler::Notify(const std::shared_ptr<DataTransceiverStatus>& status,
                                          const std::wstring& message,
                                          std::uint32_t displayMilliseconds)
{
    std::lock_guard<std::mutex> lock(m_driverMutex);
    for (const auto& [identifier, driver] : m_drivers)
    {
        std::uint8_t shown = status->GetDriverDecision(identifier);
        if (shown == DataTransceiverStatus::kNotDecided)
        {
            shown = DecideDriver(status, identifier) == 1 ? 1 : 0;
            status->SetDriverDecision(identifier, shown);
        }
        if (shown != 1)
        {
            continue;
        }
        const std::weak_ptr<DataTransceiverStatusHandler> self = shared_from_this();
        const std::uint32_t target = status->GetCancelTargetId();
        driver->Show(status, message, GetCancelText(), displayMilliseconds,
                     [self, target]
                     {
                         if (const auto handler = self.lock())
                         {
                             handler->Cancel(target);
                         }
                     });
    }
}

void DataTransceiverStatusHandler::ForwardToDriver(std::uint32_t driver, std::uint32_t first,
                                                   std::uint32_t second)
{
    std::lock_guard<std::mutex> lock(m_driverMutex);
    const auto found = m_drivers.find(driver);
    if (found != m_drivers.end())
    {
        found->second->Signal(first, second);
    }
}

void DataTransceiverStatusHandler::Cancel(std::uint32_t key)
{
    const auto status = GetStatus(key);
    if (!status)
    {
        return;
    }
    if (const auto target = status->GetCancelTarget())
    {
        target->StopTransmission(key);
    }
}

std::shared_ptr<DataTransceiverStatus> DataTransceiverStatusHandler::GetStatus(
    std::uint32_t key) const
{
    std::lock_guard<std::mutex> lock(m_statusMutex);
    const auto found = m_statuses.find(key);
    return found == m_statuses.end() ? nullptr : found->second;
}

std::wstring DataTransceiverStatusHandler::FormatProgress(std::uint32_t percentage) const
{
    try
    {
        return (boost::wformat(GetProgressFormat()) % percentage).str();
    }
    catch (const boost::io::format_error&)
    {
        // A localised text without a usable placeholder: the notice is
        // still given, without text.
        return std::wstring();
    }
}

}  // namespace kldatatransceiver
