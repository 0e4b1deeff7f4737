#include "datatransfer/clipboard/ClipboardSenderReceiver.h"

#include "core/logging/Logging.h"
#include "datatransfer/clipboard/ClipboardSnapshot.h"
#include "datatransfer/clipboard/pasteboard/ClipboardDataProvider.h"
#include "datatransfer/transceiver/options/ParticipantOptionsClipboard.h"
#include "datatransfer/transceiver/transmission/OwnerCallback.h"
#include "datatransfer/transceiver/transmission/TransmissionControl.h"
#include "datatransfer/transceiver/transmission/Transmitter.h"

namespace kldatatransceiver
{

namespace
{

constexpr std::uint32_t kRequestValue = 1;
constexpr std::uint32_t kTransferProtocol = 2;

}  // namespace

ClipboardSource::ClipboardSource(std::shared_ptr<ParticipantOptionsClipboard> options)
    : DataTransmissionSource(options), m_clipboardOptions(std::move(options))
{
}

void ClipboardSource::SetSnapshot(const std::shared_ptr<ClipboardSnapshot>& snapshot)
{
    if (!snapshot || !m_clipboardOptions)
    {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_snapshotsMutex);
    for (auto it = m_snapshots.begin(); it != m_snapshots.end();)
    {
        it = IsTransmitting(it->first) ? std::next(it) : m_snapshots.erase(it);
    }
    const ClipboardSnapshotID snapshotId = snapshot->GetSnapshotId();
    m_snapshots[snapshotId] = snapshot;
    AddSender(snapshotId, std::make_shared<ClipboardSender>(snapshotId, m_clipboardOptions));
}

std::shared_ptr<ClipboardSnapshot> ClipboardSource::GetSnapshot(
    ClipboardSnapshotID snapshotId) const
{
    std::lock_guard<std::recursive_mutex> lock(m_snapshotsMutex);
    const auto found = m_snapshots.find(snapshotId);
    return found == m_snapshots.end() ? nullptr : found->second;
}

void ClipboardSource::SourceRequestData(std::uint32_t transmissionId, std::uint32_t rowIndex,
                                        std::uint32_t dataIndex)
{
    const auto snapshot = GetSnapshot(transmissionId);
    if (!snapshot)
    {
        klhelper::Log(klhelper::LogFormat(L"ClipboardSource::SourceRequestData: snapshot %1% is "
                                          L"not available anymore") %
                          transmissionId,
                      klhelper::LogLevelVerbose);
        // A sender without a transmitter tells the partner there is no data.
        SourceFinish(transmissionId, 0);
        return;
    }
    const auto sender = std::static_pointer_cast<ClipboardSender>(FindSender(transmissionId));
    if (sender)
    {
        snapshot->SnapshotProvideData(sender, rowIndex, dataIndex);
    }
}

ClipboardSender::ClipboardSender(ClipboardSnapshotID snapshotId,
                                 std::shared_ptr<ParticipantOptionsClipboard> options)
    : DataSender(snapshotId, std::move(options), kRequestValue, kTransferProtocol)
{
}

void ClipboardSender::SenderTransmit(const std::shared_ptr<ClipboardSnapshot>& snapshot,
                                     std::uint32_t rowIndex, std::uint32_t dataIndex)
{
    if (!snapshot || !m_options)
    {
        return;
    }
    std::shared_ptr<Transmitter> transmitter;
    {
        std::lock_guard<std::mutex> lock(m_transmitterMutex);
        if (!m_transmitter)
        {
            const std::weak_ptr<DataSender> self = shared_from_this();
            m_transmitter = std::make_shared<Transmitter>(
                MakeOwnerCallback<TransmitterEvent>(self, &DataSender::OnTransmitterEvent),
                m_transmissionId, m_options->GetStreamId(), GetControl(),
                m_options->GetParticipantIdentifier());
            SetTransmitter(m_transmissionId, m_transmitter);
        }
        transmitter = m_transmitter;
    }
    klhelper::Log(klhelper::LogFormat(L"ClipboardSender::SenderTransmit: Snapshot: %1%, Format: "
                                      L"%2%, Index: %3%") %
                      m_transmissionId % rowIndex % dataIndex,
                  klhelper::LogLevelVerbose);
    snapshot->SnapshotTransmit(rowIndex, dataIndex, m_options->IsDumpClipboardFormats(),
                               transmitter);
}

ClipboardReceiver::ClipboardReceiver(ClipboardSnapshotID snapshotId,
                                     std::shared_ptr<ParticipantOptionsClipboard> options,
                                     klplatform::Pasteboard& pasteboard)
    : DataReceiver(snapshotId, std::move(options), kRequestValue, kTransferProtocol),
      m_pasteboard(pasteboard)
{
}

ClipboardReceiver::~ClipboardReceiver()
{
    std::shared_ptr<ClipboardDataProvider> provider;
    {
        std::lock_guard<std::recursive_mutex> lock(m_providerMutex);
        provider = std::move(m_provider);
    }
    if (provider)
    {
        provider->StopActiveProviding(true);
        provider->StopProvider();
    }
}

void ClipboardReceiver::ReceiverProvideClipboardData(
    const std::shared_ptr<ClipboardContent>& content)
{
    if (!content)
    {
        return;
    }
    if (m_options)
    {
        ReceiverStart(m_transmissionId, std::make_shared<TransmissionControl>(
                                            kTransferProtocol, m_options->GetVersion()));
    }
    if (!GetBuffer())
    {
        return;
    }
    const auto provider = std::make_shared<ClipboardDataProvider>(
        m_transmissionId, m_options->IsDumpClipboardFormats(), m_pasteboard);
    {
        std::lock_guard<std::recursive_mutex> lock(m_providerMutex);
        m_provider = provider;
    }
    klhelper::Log(klhelper::LogFormat(L"ClipboardReceiver::ReceiverProvideClipboardData: "
                                      L"Snapshot: %1%, formats: %2% ") %
                      m_transmissionId % content->GetRowCount(),
                  klhelper::LogLevelVerbose);
    provider->ProvideClipboardData(std::static_pointer_cast<ClipboardReceiver>(shared_from_this()),
                                   content);
}

void ClipboardReceiver::ReceiverStopActiveProviding(bool reset)
{
    std::shared_ptr<ClipboardDataProvider> provider;
    {
        std::lock_guard<std::recursive_mutex> lock(m_providerMutex);
        provider = m_provider;
    }
    if (provider)
    {
        klhelper::Log(klhelper::LogFormat(L"ClipboardReceiver::ReceiverStopActiveProviding: "
                                          L"Snapshot: %1%, reset: %2%") %
                          m_transmissionId % reset,
                      klhelper::LogLevelVerbose);
        provider->StopActiveProviding(reset);
    }
}

void ClipboardReceiver::ReceiverStopProvider(bool abort)
{
    std::shared_ptr<ClipboardDataProvider> provider;
    {
        std::lock_guard<std::recursive_mutex> lock(m_providerMutex);
        if (m_provider)
        {
            klhelper::Log(klhelper::LogFormat(L"ClipboardReceiver::ReceiverStopProvider: "
                                              L"Snapshot: %1%, abort: %2% ") %
                              m_transmissionId % abort,
                          klhelper::LogLevelVerbose);
            provider = std::move(m_provider);
        }
    }
    if (GetBuffer())
    {
        ReceiverStop(m_transmissionId, abort);
    }
    if (provider)
    {
        provider->StopActiveProviding(true);
        provider->StopProvider();
    }
}

bool ClipboardReceiver::IsProviderDone() const
{
    std::lock_guard<std::recursive_mutex> lock(m_providerMutex);
    return !m_provider || m_provider->IsStopped();
}

ClipboardSink::ClipboardSink(std::shared_ptr<ParticipantOptionsClipboard> options,
                             klplatform::Pasteboard& pasteboard)
    : DataTransmissionSink(options),
      m_clipboardOptions(std::move(options)),
      m_pasteboard(pasteboard)
{
}

void ClipboardSink::ReceivedClipboardContent(const std::shared_ptr<ClipboardContent>& content)
{
    if (!content || !m_clipboardOptions)
    {
        return;
    }
    for (const auto& entry : CopyReceivers())
    {
        if (const auto receiver = std::dynamic_pointer_cast<ClipboardReceiver>(entry.second))
        {
            receiver->ReceiverStopActiveProviding(false);
        }
    }
    for (const auto& entry : CopyReceivers())
    {
        const auto receiver = std::dynamic_pointer_cast<ClipboardReceiver>(entry.second);
        if (!receiver || receiver->IsProviderDone())
        {
            ForgetReceiver(entry.first);
        }
    }
    auto receiver = std::make_shared<ClipboardReceiver>(content->GetSnapshotId(),
                                                        m_clipboardOptions, m_pasteboard);
    AddReceiver(content->GetSnapshotId(), receiver);
    receiver->ReceiverProvideClipboardData(content);
}

}  // namespace kldatatransceiver
