/*
 * Declares the two interfaces that let the sessions and the process-wide clipboard controller work
 * together without knowing each other's classes. A session registers an instance per participant
 * and passes received text up to the controller; clipboard content goes out through the instance's
 * SendClipboardContent. Instances are registered by weak pointer and unregistered by participant
 * identifier.
 */
#pragma once

#include <memory>
#include <string>

#include "core/identity/ParticipantIdentifier.h"
#include "datatransfer/clipboard/ClipboardRecords.h"

namespace klhelper
{
class BCommand;
}
namespace klplatform
{
class Pasteboard;
}

namespace kldatatransceiver
{

class ClipboardContent;
class ClipboardSnapshot;
class IDataTransceiverInstanceClipboard;

// The process-wide engine of clipboard sync, as the sessions' clipboard
// features, the change listener and the snapshots see it.
class IClipboardController
{
public:
    virtual ~IClipboardController() = default;

    virtual void Start() = 0;
    virtual void Stop() = 0;
    // The session's feature calls this with its own mutex held and before the instance's Start. An
    // implementation must not wait here for a thread that needs that mutex.
    virtual void StartSynchronizeClipboard(
        const std::weak_ptr<IDataTransceiverInstanceClipboard>& instance) = 0;
    virtual void StopSynchronizeClipboard(const klhelper::ParticipantIdentifier& participant) = 0;
    // Any thread; returns at once.
    virtual void ClipboardChanged() = 0;
    virtual void ClipboardDataAvailable(ClipboardSnapshotID snapshotId,
                                        const std::shared_ptr<ClipboardContent>& content,
                                        const klhelper::ParticipantIdentifier& source) = 0;
    virtual void AddOwnSnapshot(ClipboardSnapshotID snapshotId) = 0;
    // ReceivedClipboard asks this to drop content that came back to the side that made it.
    virtual bool IsOwnSnapshot(ClipboardSnapshotID snapshotId) = 0;
    // The text arrives as the command carried it; the caller has not converted its line ends.
    virtual void ReceivedLegacyClipboardText(const std::wstring& text) = 0;
    // The pasteboard this controller mirrors.
    virtual klplatform::Pasteboard& GetPasteboard() = 0;
};

using ClipboardControllerWeakPtr = std::weak_ptr<IClipboardController>;

// A participant's clipboard instance, extended or legacy.
class IDataTransceiverInstanceClipboard
{
public:
    virtual ~IDataTransceiverInstanceClipboard() = default;

    virtual klhelper::ParticipantIdentifier GetParticipantIdentifier() const = 0;
    // False when nothing could be sent.
    virtual bool SendClipboardContent(const std::shared_ptr<ClipboardSnapshot>& snapshot,
                                      const std::shared_ptr<ClipboardContent>& content,
                                      const klhelper::ParticipantIdentifier& source,
                                      const std::wstring& text) = 0;
    // Comes after registration, so an instance may be asked to send before it has started.
    virtual bool Start() = 0;
    virtual bool IsBusy() const = 0;
    // The legacy instance answers false for every snapshot, as it sends plain text and serves no
    // data later.
    virtual bool IsSnapshotInUse(ClipboardSnapshotID snapshotId) const = 0;
    virtual void ProcessCommand(const std::shared_ptr<klhelper::BCommand>& command) = 0;
    virtual void ReceivedClipboardContent(const std::shared_ptr<ClipboardContent>& content) = 0;
    virtual bool AllowsCommonFormats() const = 0;
    virtual bool AllowsFiles() const = 0;
    // Called before the instance is unregistered, so a send may still follow it.
    virtual void Stop() = 0;
};

}  // namespace kldatatransceiver
