#pragma once

#include <atomic>
#include <memory>

#include "datatransfer/clipboard/ClipboardRecords.h"

namespace klplatform
{
class Pasteboard;
}

namespace kldatatransceiver
{

class ClipboardReceiver;

// Puts a partner's described clipboard on the local pasteboard as one item:
// the private row's data at once, text, image and file types as promises
// kept by the pasteboard providers, which fetch the data when something
// pastes. Runs on the thread that receives the description; the write holds
// the pasteboard's lock.
class ClipboardDataProvider
{
public:
    ClipboardDataProvider(ClipboardSnapshotID snapshotId, bool dump,
                          klplatform::Pasteboard& pasteboard);

    void ProvideClipboardData(const std::weak_ptr<ClipboardReceiver>& receiver,
                              const std::shared_ptr<ClipboardContent>& content);
    void StopActiveProviding(bool) {}
    void StopProvider() { m_stopped = true; }
    bool IsStopped() const { return m_stopped; }

private:
    klplatform::Pasteboard& m_pasteboard;
    std::atomic<bool> m_stopped{false};
};

}  // namespace kldatatransceiver
