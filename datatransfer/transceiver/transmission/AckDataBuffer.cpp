#include "datatransfer/transceiver/transmission/AckDataBuffer.h"

#include <cstring>

#include "core/errors/CException.h"
#include "datatransfer/transceiver/transmission/ExtendedData.h"
#include "datatransfer/transceiver/transmission/TransmissionControl.h"

namespace kldatatransceiver
{

AckDataBuffer::AckDataBuffer(std::uint32_t transmissionId, std::uint32_t streamId,
                             std::function<void(const BufferEvent&)> owner,
                             std::shared_ptr<TransmissionControl> control,
                             std::uint64_t participantIdentifier)
    : m_transmissionId(transmissionId),
      m_streamId(streamId),
      m_owner(std::move(owner)),
      m_control(std::move(control)),
      m_participant(participantIdentifier)
{
    m_data.reserve(kInitialCapacity);
}

AckDataBuffer::~AckDataBuffer()
{
    Report(m_complete && IsCompleteCode(m_completionCode) ? BufferEvent::Finished
                                                          : BufferEvent::Aborted,
           0, 0);
}

void AckDataBuffer::Report(std::uint32_t type, std::uint32_t format, std::uint32_t index) const
{
    if (m_owner)
    {
        m_owner(BufferEvent{type, m_transmissionId, m_streamId, format, index});
    }
}

void AckDataBuffer::Append(const std::uint8_t* bytes, std::uint32_t length, bool acknowledge)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (length > 0 && bytes != nullptr)
        {
            m_data.insert(m_data.end(), bytes, bytes + length);
            if (acknowledge)
            {
                m_acknowledgedPending += length;
            }
        }
    }
    m_changed.notify_all();
}

void AckDataBuffer::AddExtendedData(const std::vector<klhelper::ByteArrayTuple>& records)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& record : records)
    {
        try
        {
            const ExtendedData item = ExtendedData::Parse(record);
            m_cache[{item.GetFormat(), item.GetIndex()}] = item.GetData();
        }
        catch (const klhelper::CException&)
        {
            return;
        }
    }
}

void AckDataBuffer::Complete(std::uint32_t code)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_complete = true;
        m_completionCode = code;
        m_active = false;
    }
    m_changed.notify_all();
}

std::uint32_t AckDataBuffer::GetCurrentIndex() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_currentIndex;
}

bool AckDataBuffer::IsActive() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_active;
}

std::uint32_t AckDataBuffer::GetCompletionCode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_completionCode;
}

void AckDataBuffer::Request(std::uint32_t format, std::uint32_t index)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_data.clear();
        m_readOffset = 0;
        m_acknowledgedPending = 0;
        m_consumedUnacknowledged = 0;
        m_currentIndex = index;
        const auto cached = m_cache.find({format, index});
        if (cached != m_cache.end())
        {
            const auto& bytes = cached->second;
            if (bytes.Length() > 0)
            {
                m_data.assign(bytes.Data(), bytes.Data() + bytes.Length());
            }
            m_cache.erase(cached);
            m_complete = true;
            m_completionCode = 6;
            m_active = false;
            return;
        }
        m_complete = false;
        m_completionCode = 0;
        m_active = true;
    }
    Report(BufferEvent::RequestItem, format, index);
}

AckDataBuffer::ReadResult AckDataBuffer::Read(std::uint8_t* destination, std::uint32_t maximum,
                                              std::uint32_t& length,
                                              std::chrono::milliseconds timeout)
{
    length = 0;
    std::uint32_t acknowledgements = 0;
    ReadResult result = ReadData;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const bool ready = m_changed.wait_for(
            lock, timeout, [this] { return m_readOffset < m_data.size() || m_complete; });
        if (!ready)
        {
            return ReadTimedOut;
        }
        const std::size_t available = m_data.size() - m_readOffset;
        if (available == 0)
        {
            return IsCompleteCode(m_completionCode) ? ReadComplete : ReadEnded;
        }
        length = static_cast<std::uint32_t>(available < maximum ? available : maximum);
        std::memcpy(destination, m_data.data() + m_readOffset, length);
        m_readOffset += length;
        if (m_readOffset == m_data.size())
        {
            m_data.clear();
            m_readOffset = 0;
        }
        // Only data the partner sent in packages is acknowledged, one
        // acknowledgement per package size consumed.
        const std::uint64_t counted =
            length < m_acknowledgedPending ? length : m_acknowledgedPending;
        m_acknowledgedPending -= counted;
        m_consumedUnacknowledged += counted;
        const std::uint32_t packageSize =
            m_control ? m_control->GetPackageSize() : TransmissionControl::kInitialPackageSize;
        while (packageSize > 0 && m_consumedUnacknowledged >= packageSize)
        {
            m_consumedUnacknowledged -= packageSize;
            ++acknowledgements;
        }
    }
    for (std::uint32_t i = 0; i < acknowledgements; ++i)
    {
        Report(BufferEvent::Acknowledge, 0, 0);
    }
    return result;
}

}  // namespace kldatatransceiver
