#pragma once

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "datatransfer/clipboard/IClipboardController.h"

namespace klplatform
{
class Pasteboard;
}

namespace kldatatransceiver
{

class ClipboardSender;
class Transmitter;
class ClipboardSnapshot;

// The platform part of a snapshot.
class ClipboardSnapshotImpl
{
public:
    virtual ~ClipboardSnapshotImpl() = default;

    // May replace the ID by that of the partner's content on the pasteboard.
    virtual bool SnapshotInit(ClipboardSnapshotID& snapshotId) = 0;
    virtual bool SnapshotIsProvidedData(ClipboardSnapshotID snapshotId,
                                        klhelper::ParticipantIdentifier& participant) = 0;
    // Builds the content and reports it to the controller; this base
    // reports an empty content.
    virtual void SnapshotCreate(ClipboardSnapshotID snapshotId,
                                const ClipboardControllerWeakPtr& controller, std::uint32_t value,
                                bool includeCommonFormats, bool includeFiles,
                                const klhelper::ParticipantIdentifier& participant);
    virtual void SnapshotProvideData(ClipboardSnapshotID snapshotId, std::uint32_t position,
                                     std::uint32_t index,
                                     const std::weak_ptr<ClipboardSnapshot>& snapshot) = 0;
    virtual void SnapshotTransmit(ClipboardSnapshotID snapshotId, std::uint32_t position,
                                  std::uint32_t index, bool dumpToFile,
                                  const std::shared_ptr<Transmitter>& transmitter) = 0;
    virtual void SnapshotShutdown(ClipboardSnapshotID) {}
};

// What the local clipboard offered at one moment, and the server of its
// formats' data to partners, one request at a time: a request names a row
// (position) and an index, waits for the platform part to say whether the
// data is still there, and is then transmitted by the requesting sender.
// Requests for the same row and index that arrive while one is pending
// join it.
//
// Created and built on the controller thread; requests come on the
// sessions' command threads. A recursive lock guards the request tables
// (an answer may come back on the same thread while it is held).
class ClipboardSnapshot : public std::enable_shared_from_this<ClipboardSnapshot>
{
public:
    ClipboardSnapshot(ClipboardSnapshotID snapshotId, klplatform::Pasteboard& pasteboard);
    // Tests give a platform part of their own.
    ClipboardSnapshot(ClipboardSnapshotID snapshotId, std::shared_ptr<ClipboardSnapshotImpl> impl);
    ~ClipboardSnapshot();

    ClipboardSnapshotID GetSnapshotId() const { return m_snapshotId; }
    bool SnapshotInit(ClipboardSnapshotID& snapshotId);
    bool SnapshotIsProvidedData(klhelper::ParticipantIdentifier& participant);
    void SnapshotCreate(const ClipboardControllerWeakPtr& controller, std::uint32_t value,
                        bool includeCommonFormats, bool includeFiles,
                        const klhelper::ParticipantIdentifier& participant);
    void SnapshotProvideData(const std::shared_ptr<ClipboardSender>& sender, std::uint32_t position,
                             std::uint32_t index);
    void SnapshotSignalAvailable(std::uint32_t position, std::uint32_t index, bool available);
    void SnapshotTransmit(std::uint32_t position, std::uint32_t index, bool dumpToFile,
                          const std::shared_ptr<Transmitter>& transmitter);
    void SnapshotShutdown();

private:
    static std::wstring RequestKey(std::uint32_t position, std::uint32_t index);

    ClipboardSnapshotID m_snapshotId;
    const std::shared_ptr<ClipboardSnapshotImpl> m_impl;
    std::recursive_mutex m_lock;
    std::set<std::wstring> m_pendingRequests;
    std::map<std::wstring, std::list<std::shared_ptr<ClipboardSender>>> m_waitingSenders;
};

// The dump file of a format's data: "<snapshot>_<position>_<index>.txt" in
// the private folder "KLClipboard" of the per-user temporary folder (an
// index of 4294967295 is written as 0); empty when the folder cannot be had.
std::wstring ClipboardDumpFilePath(ClipboardSnapshotID snapshotId, std::uint32_t position,
                                   std::uint32_t index);

}  // namespace kldatatransceiver
