#pragma once

#include <memory>
#include <mutex>

#include "datatransfer/clipboard/IClipboardController.h"

namespace klplatform
{
class MainLoop;
class Pasteboard;
}  // namespace klplatform

namespace kldatatransceiver
{

class ClipboardChangeListener;

// Polls the pasteboard's change count every 0.1 s on the main loop and
// tells its listener part when it moved. The first tick after a start
// reports the current pasteboard (its last count starts at 0), so that a
// new recipient gets the clipboard at once. A stop takes effect at the next
// tick; a start before that tick keeps it running. Any thread; the ticks
// run on the loop.
class PasteboardWatcher : public std::enable_shared_from_this<PasteboardWatcher>
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void NotifyClipboardChanged() = 0;
    };

    PasteboardWatcher(klplatform::Pasteboard& pasteboard, klplatform::MainLoop* loop);

    void StartWithClipboard(const std::weak_ptr<Listener>& clipboard);
    void Stop();
    bool IsRunning() const;

private:
    void ScheduleTick();
    void TimerCallback();

    klplatform::Pasteboard& m_pasteboard;
    klplatform::MainLoop* const m_loop;
    mutable std::mutex m_mutex;
    std::weak_ptr<Listener> m_clipboard;
    int m_lastChangeCount = 0;
    bool m_shouldTerminate = false;
    bool m_timerScheduled = false;
};

// The platform part of the change listener: starts and stops the watcher
// and forwards what it reports.
class ClipboardChangeListenerImpl : public PasteboardWatcher::Listener,
                                    public std::enable_shared_from_this<ClipboardChangeListenerImpl>
{
public:
    ClipboardChangeListenerImpl(klplatform::Pasteboard& pasteboard, klplatform::MainLoop* loop);
    void StartWatching();
    void StopWatching();
    void SetListener(const std::weak_ptr<ClipboardChangeListener>& listener);
    void NotifyClipboardChanged() override;

private:
    std::mutex m_mutex;
    std::weak_ptr<ClipboardChangeListener> m_listener;
    const std::shared_ptr<PasteboardWatcher> m_watcher;
};

// Tells the one registered controller that the local pasteboard changed
// (every change, this program's own writes included). Registration runs on
// the threads that add and remove recipients, signals on the main loop;
// one recursive lock serialises them, and the controller's ClipboardChanged
// is called under it.
class ClipboardChangeListener : public std::enable_shared_from_this<ClipboardChangeListener>
{
public:
    ClipboardChangeListener(const ClipboardControllerWeakPtr& controller,
                            klplatform::Pasteboard& pasteboard, klplatform::MainLoop* loop);
    ~ClipboardChangeListener();

    // False, changing nothing, while a live controller is registered.
    bool RegisterForClipboardChanges(const ClipboardControllerWeakPtr& controller);
    // False when none was registered.
    bool UnregisterFromClipboardChanges();
    void SignalClipboardChanged();

private:
    std::recursive_mutex m_lock;
    ClipboardControllerWeakPtr m_controller;
    const std::shared_ptr<ClipboardChangeListenerImpl> m_impl;
};

}  // namespace kldatatransceiver
