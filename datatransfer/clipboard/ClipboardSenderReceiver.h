#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "datatransfer/clipboard/ClipboardRecords.h"
#include "datatransfer/transceiver/transmission/ends/DataReceiver.h"
#include "datatransfer/transceiver/transmission/ends/DataSender.h"
#include "datatransfer/transceiver/transmission/ends/DataTransmissionSink.h"
#include "datatransfer/transceiver/transmission/ends/DataTransmissionSource.h"

namespace klplatform
{
class Pasteboard;
}

namespace kldatatransceiver
{

class ClipboardDataProvider;
class ClipboardSnapshot;
class ParticipantOptionsClipboard;
class Transmitter;

// The serving side of one partner's clipboard instance: the snapshots this
// side announced to the partner and one sender for each. A transmission is
// numbered by its snapshot ID. Requests come on the session's command
// thread, SetSnapshot on the controller thread; the base's recursive mutex
// guards both tables.
class ClipboardSource : public DataTransmissionSource
{
public:
    explicit ClipboardSource(std::shared_ptr<ParticipantOptionsClipboard> options);

    void SetSnapshot(const std::shared_ptr<ClipboardSnapshot>& snapshot);
    std::shared_ptr<ClipboardSnapshot> GetSnapshot(ClipboardSnapshotID snapshotId) const;
    void SourceRequestData(std::uint32_t transmissionId, std::uint32_t rowIndex,
                           std::uint32_t dataIndex) override;

private:
    const std::shared_ptr<ParticipantOptionsClipboard> m_clipboardOptions;
    mutable std::recursive_mutex m_snapshotsMutex;
    std::map<ClipboardSnapshotID, std::shared_ptr<ClipboardSnapshot>> m_snapshots;
};

// Sends the requested data of one snapshot to one partner; its transmitter
// is made at the first request and serves every later one.
class ClipboardSender : public DataSender
{
public:
    ClipboardSender(ClipboardSnapshotID snapshotId,
                    std::shared_ptr<ParticipantOptionsClipboard> options);

    // Called by the snapshot when the data is there (any thread).
    void SenderTransmit(const std::shared_ptr<ClipboardSnapshot>& snapshot, std::uint32_t rowIndex,
                        std::uint32_t dataIndex);

private:
    std::mutex m_transmitterMutex;
    std::shared_ptr<Transmitter> m_transmitter;
};

// Receives one described clipboard of the partner: puts its formats on the
// local pasteboard (through its data provider) and fetches a format's data
// into its buffer when this side pastes.
class ClipboardReceiver : public DataReceiver
{
public:
    ClipboardReceiver(ClipboardSnapshotID snapshotId,
                      std::shared_ptr<ParticipantOptionsClipboard> options,
                      klplatform::Pasteboard& pasteboard);
    ~ClipboardReceiver() override;

    void ReceiverProvideClipboardData(const std::shared_ptr<ClipboardContent>& content);
    void ReceiverStopActiveProviding(bool reset);
    // Ends the transmission (aborted or not) and the provider.
    void ReceiverStopProvider(bool abort);
    bool IsProviderDone() const;

private:
    klplatform::Pasteboard& m_pasteboard;
    mutable std::recursive_mutex m_providerMutex;
    std::shared_ptr<ClipboardDataProvider> m_provider;
};

// The receiving side of one partner's clipboard instance: one receiver per
// described clipboard.
class ClipboardSink : public DataTransmissionSink
{
public:
    ClipboardSink(std::shared_ptr<ParticipantOptionsClipboard> options,
                  klplatform::Pasteboard& pasteboard);

    void ReceivedClipboardContent(const std::shared_ptr<ClipboardContent>& content);

private:
    const std::shared_ptr<ParticipantOptionsClipboard> m_clipboardOptions;
    klplatform::Pasteboard& m_pasteboard;
};

}  // namespace kldatatransceiver
