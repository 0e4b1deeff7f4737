#include "datatransfer/transceiver/transmission/Transmitter.h"

#include <atomic>

#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/threads/CEvent.h"
#include "core/threads/CThread.h"
#include "datatransfer/transceiver/transmission/TransmissionControl.h"
#include "datatransfer/transceiver/transmission/items/ExtendedData.h"
#include "datatransfer/transceiver/transmission/items/ITransmissionData.h"

namespace kldatatransceiver
{

namespace
{

// Values of the two events.
constexpr std::int32_t kEventGo = 1;
constexpr std::int32_t kTransmitterEventStop = 4;

}  // namespace

// What one "FileTransmitter" thread works on. The thread holds it strongly,
// so it stays valid for a thread that was handed over while the transmitter
// went away.
struct Transmitter::State
{
    State(std::function<void(const TransmitterEvent&)> ownerCallback, std::uint32_t transmission,
          std::uint32_t stream, std::shared_ptr<TransmissionControl> transmissionControl)
        : owner(std::move(ownerCallback)),
          transmissionId(transmission),
          streamId(stream),
          control(std::move(transmissionControl))
    {
    }

    // A state for the next thread with the same settings and source.
    std::shared_ptr<State> Successor()
    {
        auto next = std::make_shared<State>(owner, transmissionId, streamId, control);
        std::lock_guard<std::mutex> lock(mutex);
        next->data = data;
        next->storePath = storePath;
        next->format = format;
        next->startIndex = startIndex;
        next->bytesSent = bytesSent.load();
        return next;
    }

    std::shared_ptr<ITransmissionData> Data()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return data;
    }

    void Report(TransmitterEvent event) const
    {
        event.transmissionId = transmissionId;
        event.streamId = streamId;
        if (owner)
        {
            owner(event);
        }
    }

    const std::function<void(const TransmitterEvent&)> owner;
    const std::uint32_t transmissionId;
    const std::uint32_t streamId;
    const std::shared_ptr<TransmissionControl> control;

    // Guards the source and the values given to Transmit.
    std::mutex mutex;
    std::shared_ptr<ITransmissionData> data;
    std::wstring storePath;
    std::uint32_t format = 0;
    std::uint32_t startIndex = kFirstItem;

    std::atomic<std::int32_t> packagesSent{0};
    std::atomic<std::int32_t> packagesAcknowledged{0};
    std::atomic<std::uint64_t> bytesSent{0};
    std::atomic<bool> finished{true};
    std::atomic<bool> interrupted{false};
    klhelper::CEvent dataEvent{true};
    klhelper::CEvent controlEvent{true};
};

Transmitter::Transmitter(std::function<void(const TransmitterEvent&)> owner,
                         std::uint32_t transmissionId, std::uint32_t streamId,
                         std::shared_ptr<TransmissionControl> control,
                         const klhelper::ParticipantIdentifier& participant)
    : m_participant(participant),
      m_state(
          std::make_shared<State>(std::move(owner), transmissionId, streamId, std::move(control)))
{
}

Transmitter::~Transmitter()
{
    Abort();
}

std::shared_ptr<Transmitter::State> Transmitter::CurrentState() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

void Transmitter::SetData(const std::shared_ptr<ITransmissionData>& data)
{
    Stop();
    const auto state = CurrentState();
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->data = data;
    }
    if (data && state->control)
    {
        state->control->SetDynamicChunksByTotalSize(data->GetTotalSize());
    }
}

bool Transmitter::HasData() const
{
    return CurrentState()->Data() != nullptr;
}

void Transmitter::SetStorePath(const std::wstring& path)
{
    const auto state = CurrentState();
    std::lock_guard<std::mutex> lock(state->mutex);
    state->storePath = path;
}

void Transmitter::Transmit(std::uint32_t format, std::uint32_t startIndex,
                           std::uint32_t packageSize, const std::vector<std::shared_ptr<void>>&)
{
    if (!CurrentState()->finished)
    {
        EndThread();
    }
    const auto state = CurrentState();
    klhelper::Log(klhelper::LogFormat(L"Transmitter:: Transmit: Start Transmission of %1%") %
                      state->transmissionId,
                  klhelper::LogLevelVerbose);
    state->finished = false;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->format = format;
        state->startIndex = startIndex == kFirstItem ? 0 : startIndex;
    }
    if (packageSize != 0 && state->control)
    {
        state->control->SetPackageSize(packageSize);
    }
    state->packagesSent = 0;
    state->packagesAcknowledged = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread)
        {
            m_thread = std::make_unique<klhelper::CThread>([state] { Run(state); });
            m_thread->Start();
        }
    }
    state->controlEvent.Set(kEventGo, true);
    state->dataEvent.Set(kEventGo, true);
}

void Transmitter::Ack()
{
    const auto state = CurrentState();
    const std::int32_t acknowledged = ++state->packagesAcknowledged;
    state->dataEvent.Set(kEventGo, true);
    if (state->finished && acknowledged == state->packagesSent)
    {
        klhelper::Log(klhelper::LogFormat(L"Transmitter::Ack: Last package acknowledged, data "
                                          L"complete, transmission: %1%") %
                          state->transmissionId,
                      klhelper::LogLevelVerbose);
    }
}

void Transmitter::Abort()
{
    const auto state = CurrentState();
    state->dataEvent.Set(kTransmitterEventStop, true);
    if (!state->finished)
    {
        klhelper::Log(klhelper::LogFormat(L"Transmitter:: Abort: Aborting transfer, id %1%") %
                          state->transmissionId,
                      klhelper::LogLevelInfo);
        TransmitterEvent event;
        event.type = TransmitterEvent::Aborted;
        state->Report(event);
    }
    state->controlEvent.Set(kTransmitterEventStop, true);
    Stop();
}

void Transmitter::Stop()
{
    {
        const auto state = CurrentState();
        state->finished = true;
        state->packagesSent = 0;
        state->packagesAcknowledged = 0;
    }
    EndThread();
    const auto state = CurrentState();
    std::lock_guard<std::mutex> lock(state->mutex);
    state->data.reset();
}

void Transmitter::EndThread()
{
    std::unique_ptr<klhelper::CThread> thread;
    std::shared_ptr<State> old;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread)
        {
            return;
        }
        thread = std::move(m_thread);
        old = m_state;
        m_state = old->Successor();
    }
    old->interrupted = true;
    old->dataEvent.Set(kTransmitterEventStop, true);
    old->controlEvent.Set(kTransmitterEventStop, true);
    thread->Stop();
    // On the thread itself the destructor hands the thread over instead of
    // joining; the thread returns once the callback it is in has returned.
    if (!thread->IsOwnThread())
    {
        thread->Join();
    }
}

void Transmitter::SignalNoData()
{
    TransmitterEvent event;
    event.type = TransmitterEvent::NoData;
    CurrentState()->Report(event);
}

bool Transmitter::IsTransmitting() const
{
    return !CurrentState()->finished;
}

std::uint64_t Transmitter::GetBytesSent() const
{
    return CurrentState()->bytesSent;
}

void Transmitter::Run(const std::shared_ptr<State>& state)
{
    klhelper::LogThreadName(L"FileTransmitter");
    const auto data = state->Data();
    if (!state->control || !data)
    {
        return;
    }
    data->Open();
    while (!state->interrupted)
    {
        if (state->controlEvent.Wait() != kEventGo || state->interrupted)
        {
            break;
        }
        TransmitData(*state);
    }
    data->Close();
}

void Transmitter::TransmitData(State& state)
{
    const auto data = state.Data();
    if (!data)
    {
        return;
    }
    std::uint32_t startIndex = 0;
    std::wstring storePath;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        startIndex = state.startIndex;
        storePath = state.storePath;
    }
    data->SelectItem(startIndex);
    if (!storePath.empty())
    {
        data->StoreCopy(storePath);
    }
    const std::uint32_t bufferSize = state.control->GetPackageSize();
    const auto buffer = klhelper::AllocateSharedBytes(bufferSize);
    while (!state.finished && !state.interrupted)
    {
        if (state.dataEvent.Wait() != kEventGo || state.interrupted)
        {
            break;
        }
        SendPackages(state, *data, buffer.get(), bufferSize);
    }
    data->Rewind();
}

void Transmitter::SendPackages(State& state, ITransmissionData& data, std::uint8_t* buffer,
                               std::uint32_t bufferSize)
{
    if (state.finished || !state.control)
    {
        return;
    }
    for (;;)
    {
        // The buffer was sized when the transmission started; a later change
        // of the control's size must not read past it.
        const std::uint32_t control = state.control->GetPackageSize();
        const std::uint32_t packageSize = control < bufferSize ? control : bufferSize;
        std::uint32_t length = 0;
        const std::uint32_t status = data.Read(buffer, packageSize, length);
        if (length > packageSize)
        {
            length = packageSize;
        }
        HandleDataChunkResult(state, data, status, buffer, length, packageSize);
        const std::int32_t outstanding = state.packagesSent - state.packagesAcknowledged;
        if (length != packageSize ||
            outstanding > static_cast<std::int32_t>(state.control->GetSendAhead()) ||
            state.interrupted)
        {
            return;
        }
    }
}

void Transmitter::HandleDataChunkResult(State& state, ITransmissionData& data, std::uint32_t status,
                                        const std::uint8_t* buffer, std::uint32_t length,
                                        std::uint32_t packageSize)
{
    TransmitterEvent event;
    switch (status)
    {
        case ITransmissionData::ReadOk:
            ++state.packagesSent;
            state.bytesSent += length;
            event.type = TransmitterEvent::Package;
            event.length = length;
            event.data = buffer;
            if (length < packageSize)
            {
                event.extras = CollectAttachedItems(state, data, length, packageSize);
            }
            state.Report(event);
            if (length < packageSize)
            {
                // Finished before the report, so that an owner that starts the
                // next transmission from within it is not overruled.
                state.finished = true;
                TransmitterEvent last;
                last.type = TransmitterEvent::LastPackageSent;
                state.Report(last);
                klhelper::Log(
                    klhelper::LogFormat(L"Transmitter::HandleDataChunkResult: Last package "
                                        L"sent, data complete, transmission: %1%") %
                        state.transmissionId,
                    klhelper::LogLevelVerbose);
            }
            return;
        case ITransmissionData::ReadFailed:
            event.type = TransmitterEvent::ReadError;
            state.Report(event);
            return;
        case ITransmissionData::ReadAborted:
            event.type = TransmitterEvent::Aborted;
            state.Report(event);
            return;
        default:
            return;
    }
}

std::vector<klhelper::ByteArrayTuple> Transmitter::CollectAttachedItems(State& state,
                                                                        ITransmissionData& data,
                                                                        std::uint32_t used,
                                                                        std::uint32_t packageSize)
{
    std::vector<klhelper::ByteArrayTuple> extras;
    if (!data.SupportsBundling() || state.control->GetBundling() == 0)
    {
        return extras;
    }
    std::uint32_t format = 0;
    std::uint32_t startIndex = 0;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        format = state.format;
        startIndex = state.startIndex;
    }
    std::uint64_t usedBytes = used;
    const std::uint32_t count = data.GetItemCount();
    for (std::uint32_t index = startIndex + 1; index < count && index != 0; ++index)
    {
        data.SelectItem(index);
        const std::uint64_t size = data.GetItemSize();
        if (size >= (std::uint64_t{1} << 32) || size > packageSize ||
            usedBytes + size + ExtendedData::kHeadSize >= packageSize)
        {
            break;
        }
        klhelper::ByteArrayTuple item;
        if (size > 0)
        {
            item = klhelper::ByteArrayTuple::Allocate(static_cast<std::uint32_t>(size));
            std::uint32_t length = 0;
            if (data.Read(item.Data(), item.Length(), length) != ITransmissionData::ReadOk)
            {
                break;
            }
            item.length = length < item.Length() ? length : item.Length();
        }
        const auto record = ExtendedData(format, index, item).Serialize();
        usedBytes += record.Length();
        extras.push_back(record);
    }
    return extras;
}

}  // namespace kldatatransceiver
