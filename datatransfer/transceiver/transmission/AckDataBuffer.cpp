#include "datatransfer/transceiver/transmission/AckDataBuffer.h"

#include <algorithm>
#include <cstring>

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "datatransfer/transceiver/transmission/items/ExtendedData.h"

namespace kldatatransceiver
{

namespace
{

constexpr std::int32_t kAckEventChanged = 1;
constexpr std::int32_t kEventDestroyed = 4;

}  // namespace

AckDataBuffer::AckDataBuffer(std::uint32_t transmissionId, std::uint32_t streamId,
                             std::function<void(const ChunkRequest&)> send,
                             std::shared_ptr<TransmissionControl> control,
                             std::uint64_t participantIdentifier)
    : m_transmissionId(transmissionId),
      m_streamId(streamId),
      m_send(std::move(send)),
      m_control(std::move(control)),
      m_participant(participantIdentifier)
{
    m_storage.reserve(kInitialCapacity);
}

AckDataBuffer::~AckDataBuffer()
{
    Abort();
    m_event.Set(kEventDestroyed, true);
}

void AckDataBuffer::Send(std::uint32_t kind, std::uint32_t rowIndex, std::uint32_t dataIndex) const
{
    if (m_send)
    {
        m_send(ChunkRequest{kind, m_transmissionId, m_streamId, rowIndex, dataIndex, {}});
    }
}

void AckDataBuffer::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_completed = false;
    m_failed = false;
    m_resultCode = 6;
    m_consumedBytes = 0;
    std::vector<std::uint8_t> fresh;
    fresh.reserve(kInitialCapacity);
    m_storage.swap(fresh);
}

void AckDataBuffer::StartRequest(std::uint32_t rowIndex, std::uint32_t dataIndex,
                                 std::uint64_t size)
{
    Reset();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_blockSize = 0;
    }
    m_resultCode = 0;
    m_dataIndex = dataIndex;
    if (size == 0)
    {
        SetResult(6);
        return;
    }
    if (!TakeCachedData(rowIndex, dataIndex))
    {
        SendRequest(rowIndex, dataIndex);
    }
}

bool AckDataBuffer::TakeCachedData(std::uint32_t rowIndex, std::uint32_t dataIndex)
{
    klhelper::ByteArrayTuple bytes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto row = m_cache.find(rowIndex);
        if (row == m_cache.end())
        {
            return false;
        }
        const auto item = row->second->find(dataIndex);
        if (item == row->second->end())
        {
            return false;
        }
        bytes = item->second;
        row->second->erase(item);
    }
    Append(bytes.Data(), bytes.Length(), false);
    SetResult(6);
    return true;
}

void AckDataBuffer::SendRequest(std::uint32_t rowIndex, std::uint32_t dataIndex)
{
    Send(ChunkRequest::Request, rowIndex, dataIndex);
}

void AckDataBuffer::Append(const std::uint8_t* bytes, std::uint32_t length, bool acknowledge)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (length > 0 && bytes != nullptr)
        {
            const std::size_t total = m_storage.size() + length;
            if (total > m_storage.capacity())
            {
                // Grows to exactly what is needed.
                m_storage.reserve(total);
                klhelper::Log(klhelper::LogFormat(L"AckDataBuffer: Resize %1% bytes, Capa %2% "
                                                  L"used %3%") %
                                  length % m_storage.capacity() % total,
                              klhelper::LogLevelInfo);
            }
            m_storage.insert(m_storage.end(), bytes, bytes + length);
        }
        if (m_blockSize == 0)
        {
            m_blockSize = length;
        }
        m_sendAcknowledgements = acknowledge;
    }
    m_event.Set(kAckEventChanged, true);
}

void AckDataBuffer::CacheExtendedData(const std::vector<klhelper::ByteArrayTuple>& items)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& item : items)
    {
        try
        {
            const ExtendedData data = ExtendedData::Parse(item);
            auto& row = m_cache[data.GetFormat()];
            if (!row)
            {
                row = std::make_shared<std::map<std::uint32_t, klhelper::ByteArrayTuple>>();
            }
            (*row)[data.GetIndex()] = data.GetData();
        }
        catch (const klhelper::CException&)
        {
            return;
        }
    }
}

void AckDataBuffer::SetResult(std::uint32_t code)
{
    if (code == 4 || code == 6)
    {
        if (m_completed.exchange(true))
        {
            return;
        }
    }
    else
    {
        if (m_failed.exchange(true))
        {
            return;
        }
        m_resultCode = code;
    }
    m_event.Set(kAckEventChanged, true);
}

bool AckDataBuffer::TakeStoredBytes(std::uint32_t maximum, std::uint8_t* destination,
                                    std::uint32_t& taken, std::uint64_t& acknowledgements)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool completed = m_completed;
    if (!completed && m_storage.size() < maximum)
    {
        return false;
    }
    taken = static_cast<std::uint32_t>(
        std::min<std::size_t>(m_storage.size(), static_cast<std::size_t>(maximum)));
    if (taken > 0)
    {
        std::memcpy(destination, m_storage.data(), taken);
        m_storage.erase(m_storage.begin(), m_storage.begin() + taken);
    }
    m_consumedBytes += taken;
    if (m_blockSize != 0)
    {
        acknowledgements = m_consumedBytes / m_blockSize;
        m_consumedBytes %= m_blockSize;
        // The last, partial block of the data is acknowledged too.
        if (completed && taken != 0 && taken < maximum && m_consumedBytes != 0)
        {
            ++acknowledgements;
            m_consumedBytes = 0;
        }
    }
    if (completed)
    {
        m_resultCode = 6;
    }
    return true;
}

std::uint32_t AckDataBuffer::Read(std::uint32_t maximum, std::uint8_t* destination,
                                  std::uint32_t& status)
{
    status = kStatusWaitFailed;
    if (maximum == 0 || destination == nullptr)
    {
        return 0;
    }
    for (;;)
    {
        std::size_t inUse = 0;
        bool acknowledge = true;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            inUse = m_storage.size();
            acknowledge = m_sendAcknowledgements;
        }
        if (!m_completed && inUse < maximum)
        {
            const std::int32_t woken =
                m_event.Wait(std::chrono::duration_cast<klhelper::CEvent::Timeout>(m_waitLimit));
            if (woken == klhelper::CEvent::TimedOut)
            {
                status = kStatusSilence;
                return 0;
            }
            if (woken != kAckEventChanged)
            {
                klhelper::Log(L"AckDataBuffer: Wait failed", klhelper::LogLevelError);
                return 0;
            }
        }
        if (m_failed)
        {
            status = m_resultCode;
            return 0;
        }
        std::uint32_t taken = 0;
        std::uint64_t acknowledgements = 0;
        if (!TakeStoredBytes(maximum, destination, taken, acknowledgements))
        {
            continue;
        }
        if (acknowledge)
        {
            for (std::uint64_t i = 0; i < acknowledgements; ++i)
            {
                Send(ChunkRequest::Acknowledge);
            }
        }
        status = kStatusComplete;
        return taken;
    }
}

void AckDataBuffer::Abort()
{
    if (m_completed)
    {
        Send(ChunkRequest::AbortAfterCompletion);
        SetResult(6);
    }
    else
    {
        Send(ChunkRequest::Abort);
        SetResult(2);
    }
}

}  // namespace kldatatransceiver
