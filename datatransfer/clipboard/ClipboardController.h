#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "core/threads/CEvent.h"
#include "datatransfer/clipboard/IClipboardController.h"

namespace klhelper
{
class CThread;
}
namespace klplatform
{
class MainLoop;
}

namespace kldatatransceiver
{

class ClipboardChangeListener;
class LegacyClipboard;

// The engine of clipboard sync, one per process while any session's
// clipboard feature exists: it watches the pasteboard while it has
// recipients, reads it on its own thread after every change into a numbered
// snapshot (at most once a second: changes during a read and the pause
// after it collapse into one more read), announces the snapshot's
// description to every recipient, keeps the snapshots that partners still
// fetch from, remembers its own snapshot numbers so that its own content
// coming back is not applied again, and puts a legacy partner's text on the
// pasteboard.
//
// Threads: the controller thread "ClipboardController" reads and announces;
// the sessions' command threads add and remove recipients and hand in
// legacy text; ClipboardChanged comes from the main loop's watcher. Locks:
// the recipients mutex (recursive), the snapshots mutex (recursive), the
// own-snapshots mutex; instances are called on copies of the recipients
// map, outside its mutex. Nothing calls back after Stop returned.
class ClipboardController : public IClipboardController,
                            public std::enable_shared_from_this<ClipboardController>
{
public:
    // `loop` runs the pasteboard watcher (the process's loop when null).
    explicit ClipboardController(std::shared_ptr<klplatform::Pasteboard> pasteboard,
                                 klplatform::MainLoop* loop = nullptr);
    ~ClipboardController() override;

    // The process-wide controller: the first acquisition creates and starts
    // it on the general pasteboard, the release that ends the last use
    // stops it.
    static std::shared_ptr<IClipboardController> AcquireInstance();
    static void ReleaseInstance();

    void Start() override;
    void Stop() override;
    void StartSynchronizeClipboard(
        const std::weak_ptr<IDataTransceiverInstanceClipboard>& instance) override;
    void StopSynchronizeClipboard(const klhelper::ParticipantIdentifier& participant) override;
    void ClipboardChanged() override;
    void ClipboardDataAvailable(ClipboardSnapshotID snapshotId,
                                const std::shared_ptr<ClipboardContent>& content,
                                const klhelper::ParticipantIdentifier& source) override;
    void AddOwnSnapshot(ClipboardSnapshotID snapshotId) override;
    bool IsOwnSnapshot(ClipboardSnapshotID snapshotId) override;
    void ReceivedLegacyClipboardText(const std::wstring& text) override;
    klplatform::Pasteboard& GetPasteboard() override { return *m_pasteboard; }

    // Tests: how many reads were made, and what runs in place of the pause
    // after each read (the default waits one second unless stopped).
    std::uint64_t GetReadCount() const { return m_readCount.load(); }
    void SetPause(std::function<void()> pause);
    std::size_t GetSnapshotCount() const;

private:
    using Recipients =
        std::map<klhelper::ParticipantIdentifier, std::weak_ptr<IDataTransceiverInstanceClipboard>>;

    void Run();
    void Pause();
    void ClipboardHasChanged();
    void ClipboardReadContent(bool commonFormats, bool files);
    void CleanupUnusedSnapshots();
    bool AnyRecipientAllowsCommonFormats() const;
    bool AllRecipientsAllowFiles() const;
    void SendClipboardContent(const std::shared_ptr<ClipboardSnapshot>& snapshot,
                              const std::shared_ptr<ClipboardContent>& content,
                              const klhelper::ParticipantIdentifier& source,
                              const std::wstring& text);
    Recipients CopyRecipients() const;

    const std::shared_ptr<klplatform::Pasteboard> m_pasteboard;
    klplatform::MainLoop* const m_loop;

    std::shared_ptr<ClipboardChangeListener> m_changeListener;
    std::shared_ptr<LegacyClipboard> m_legacyClipboard;

    mutable std::recursive_mutex m_recipientsMutex;
    Recipients m_recipients;
    mutable std::recursive_mutex m_snapshotsMutex;
    std::map<ClipboardSnapshotID, std::shared_ptr<ClipboardSnapshot>> m_snapshots;
    std::mutex m_ownSnapshotsMutex;
    std::set<ClipboardSnapshotID> m_ownSnapshots;

    std::unique_ptr<klhelper::CThread> m_thread;
    // 1: the clipboard changed; 4: the thread is to stop.
    klhelper::CEvent m_changeEvent{true};
    klhelper::CEvent m_stopEvent{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<std::uint64_t> m_readCount{0};
    std::mutex m_pauseMutex;
    std::function<void()> m_pause;
};

}  // namespace kldatatransceiver
