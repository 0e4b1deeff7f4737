#include "datatransfer/transceiver/status/DataTransceiverStatus.h"

#include "datatransfer/transceiver/ITransmission.h"

namespace kldatatransceiver
{

DataTransceiverStatusItem::DataTransceiverStatusItem(std::uint32_t firstValue,
                                                     std::uint32_t secondValue,
                                                     const std::wstring& name)
    : m_firstValue(firstValue),
      m_secondValue(secondValue),
      m_name(name),
      m_created(std::chrono::system_clock::now()),
      m_lastChange(m_created)
{
}

void DataTransceiverStatusItem::AddBytes(std::uint64_t bytes)
{
    m_bytes += bytes;
    m_lastChange = std::chrono::system_clock::now();
}

void DataTransceiverStatusItem::SetState(std::uint32_t state)
{
    m_state = state;
    m_lastChange = std::chrono::system_clock::now();
}

DataTransceiverStatus::DataTransceiverStatus(std::uint32_t direction,
                                             const std::weak_ptr<ITransmission>& cancelTarget,
                                             bool flag,
                                             const klhelper::ParticipantIdentifier& participant,
                                             std::uint64_t total, StatusTime created)
    : m_direction(direction),
      m_cancelTarget(cancelTarget),
      m_flag(flag),
      m_participant(participant),
      m_total(total),
      m_created(created),
      m_lastReport(created)
{
}

std::uint32_t DataTransceiverStatus::GetCancelTargetId() const
{
    const auto target = m_cancelTarget.lock();
    return target ? target->GetTransmissionId() : 0;
}

void DataTransceiverStatus::SetItem(std::uint32_t index,
                                    const std::shared_ptr<DataTransceiverStatusItem>& item)
{
    std::lock_guard<std::mutex> lock(m_itemMutex);
    m_items[index] = item;
}

std::shared_ptr<DataTransceiverStatusItem> DataTransceiverStatus::GetItem(std::uint32_t index) const
{
    std::lock_guard<std::mutex> lock(m_itemMutex);
    const auto found = m_items.find(index);
    return found == m_items.end() ? nullptr : found->second;
}

void DataTransceiverStatus::SetItemState(std::uint32_t index, std::uint32_t state)
{
    std::lock_guard<std::mutex> lock(m_itemMutex);
    const auto found = m_items.find(index);
    if (found != m_items.end())
    {
        found->second->SetState(state);
    }
}

void DataTransceiverStatus::AddItemBytes(std::uint32_t index, std::uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(m_itemMutex);
    const auto found = m_items.find(index);
    if (found != m_items.end())
    {
        found->second->AddBytes(bytes);
    }
}

std::uint32_t DataTransceiverStatus::GetPercentage() const
{
    if (m_total == 0)
    {
        return 0;
    }
    std::lock_guard<std::mutex> lock(m_itemMutex);
    std::uint64_t done = 0;
    for (const auto& item : m_items)
    {
        done += item.second->GetBytes();
    }
    // Done bytes above the total report 100; the product is taken wide so
    // that no byte count can overflow it.
    if (done >= m_total)
    {
        return 100;
    }
    return static_cast<std::uint32_t>(static_cast<unsigned __int128>(done) * 100 / m_total);
}

std::uint8_t DataTransceiverStatus::GetDriverDecision(std::uint32_t driver) const
{
    std::lock_guard<std::mutex> lock(m_decisionMutex);
    const auto found = m_driverDecisions.find(driver);
    return found == m_driverDecisions.end() ? kNotDecided : found->second;
}

void DataTransceiverStatus::SetDriverDecision(std::uint32_t driver, std::uint8_t shown)
{
    std::lock_guard<std::mutex> lock(m_decisionMutex);
    m_driverDecisions[driver] = shown;
}

void DataTransceiverStatus::SetDriverEntry(std::uint32_t driver, const std::shared_ptr<void>& entry)
{
    std::lock_guard<std::mutex> lock(m_decisionMutex);
    m_driverEntries[driver] = entry;
}

std::shared_ptr<void> DataTransceiverStatus::GetDriverEntry(std::uint32_t driver) const
{
    std::lock_guard<std::mutex> lock(m_decisionMutex);
    const auto found = m_driverEntries.find(driver);
    return found == m_driverEntries.end() ? nullptr : found->second;
}

}  // namespace kldatatransceiver
