#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/identity/ParticipantIdentifier.h"

namespace kldatatransceiver
{

class ITransmission;

using StatusTime = std::chrono::system_clock::time_point;

// One part of a transmission: the bytes done so far and its state.
class DataTransceiverStatusItem
{
public:
    DataTransceiverStatusItem(std::uint32_t firstValue, std::uint32_t secondValue,
                              const std::wstring& name);

    void AddBytes(std::uint64_t bytes);
    void SetState(std::uint32_t state);
    std::uint64_t GetBytes() const { return m_bytes; }
    std::uint32_t GetState() const { return m_state; }
    std::uint32_t GetFirstValue() const { return m_firstValue; }
    std::uint32_t GetSecondValue() const { return m_secondValue; }
    const std::wstring& GetName() const { return m_name; }

private:
    const std::uint32_t m_firstValue;
    const std::uint32_t m_secondValue;
    std::uint64_t m_bytes = 0;
    const std::wstring m_name;
    std::uint32_t m_state = 0;
    const StatusTime m_created;
    StatusTime m_lastChange;
};

// One running transmission as the status handler reports it. The items and
// the per-driver maps each have a mutex of their own; the other fields are
// written by the handler's callers one at a time.
class DataTransceiverStatus
{
public:
    static constexpr std::uint32_t kDirectionSending = 1;
    static constexpr std::uint32_t kDirectionReceiving = 2;
    // What GetDriverDecision answers before a driver was asked.
    static constexpr std::uint8_t kNotDecided = 2;

    DataTransceiverStatus(std::uint32_t direction, const std::weak_ptr<ITransmission>& cancelTarget,
                          bool flag, const klhelper::ParticipantIdentifier& participant,
                          std::uint64_t total, StatusTime created);

    std::uint32_t GetDirection() const { return m_direction; }
    std::shared_ptr<ITransmission> GetCancelTarget() const { return m_cancelTarget.lock(); }
    // The live target's transmission identifier, 0 once it is gone.
    std::uint32_t GetCancelTargetId() const;
    bool GetFlag() const { return m_flag; }
    klhelper::ParticipantIdentifier GetParticipant() const { return m_participant; }
    std::uint64_t GetTotal() const { return m_total; }

    void SetItem(std::uint32_t index, const std::shared_ptr<DataTransceiverStatusItem>& item);
    std::shared_ptr<DataTransceiverStatusItem> GetItem(std::uint32_t index) const;
    // Nothing for an unknown item.
    void SetItemState(std::uint32_t index, std::uint32_t state);
    void AddItemBytes(std::uint32_t index, std::uint64_t bytes);
    // The items' bytes against the total, in whole percent up to 100; 0 for
    // an unknown total.
    std::uint32_t GetPercentage() const;

    void SetResult(std::uint32_t result) { m_result = result; }
    std::uint32_t GetResult() const { return m_result; }
    void SetReporting(bool reporting) { m_reporting = reporting; }
    bool IsReporting() const { return m_reporting; }
    StatusTime GetCreated() const { return m_created; }
    StatusTime GetLastReport() const { return m_lastReport; }
    void SetLastReport(StatusTime time) { m_lastReport = time; }

    std::uint8_t GetDriverDecision(std::uint32_t driver) const;
    void SetDriverDecision(std::uint32_t driver, std::uint8_t shown);
    void SetDriverEntry(std::uint32_t driver, const std::shared_ptr<void>& entry);
    std::shared_ptr<void> GetDriverEntry(std::uint32_t driver) const;

private:
    const std::uint32_t m_direction;
    const std::weak_ptr<ITransmission> m_cancelTarget;
    const bool m_flag;
    const klhelper::ParticipantIdentifier m_participant;
    const std::uint64_t m_total;
    std::uint32_t m_result = 0;
    bool m_reporting = false;
    const StatusTime m_created;
    StatusTime m_lastReport;
    mutable std::mutex m_decisionMutex;
    std::map<std::uint32_t, std::uint8_t> m_driverDecisions;
    std::map<std::uint32_t, std::shared_ptr<void>> m_driverEntries;
    mutable std::mutex m_itemMutex;
    std::map<std::uint32_t, std::shared_ptr<DataTransceiverStatusItem>> m_items;
};

}  // namespace kldatatransceiver
