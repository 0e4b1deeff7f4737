#include "datatransfer/clipboard/pasteboard/ClipboardChangeListener.h"

#include <chrono>

#include "core/logging/Logging.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/pasteboard/Pasteboard.h"

namespace kldatatransceiver
{

namespace
{

constexpr std::chrono::milliseconds kWatchInterval{100};

}  // namespace

PasteboardWatcher::PasteboardWatcher(klplatform::Pasteboard& pasteboard, klplatform::MainLoop* loop)
    : m_pasteboard(pasteboard), m_loop(loop)
{
}

void PasteboardWatcher::StartWithClipboard(const std::weak_ptr<Listener>& clipboard)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clipboard = clipboard;
    m_shouldTerminate = false;
    if (!m_timerScheduled)
    {
        m_timerScheduled = true;
        ScheduleTick();
    }
}

void PasteboardWatcher::Stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shouldTerminate = true;
}

bool PasteboardWatcher::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timerScheduled && !m_shouldTerminate;
}

void PasteboardWatcher::ScheduleTick()
{
    klplatform::MainLoop& loop = m_loop ? *m_loop : klplatform::MainLoop::Instance();
    const std::weak_ptr<PasteboardWatcher> self = shared_from_this();
    loop.PostDelayed(kWatchInterval,
                     [self]()
                     {
                         if (const auto watcher = self.lock())
                         {
                             watcher->TimerCallback();
                         }
                     });
}

void PasteboardWatcher::TimerCallback()
{
    std::shared_ptr<Listener> clipboard;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_shouldTerminate)
        {
            m_timerScheduled = false;
            return;
        }
        const int changeCount = m_pasteboard.GetChangeCount();
        if (changeCount != m_lastChangeCount)
        {
            m_lastChangeCount = changeCount;
            clipboard = m_clipboard.lock();
            if (!clipboard)
            {
                m_timerScheduled = false;
                return;
            }
        }
        ScheduleTick();
    }
    if (clipboard)
    {
        clipboard->NotifyClipboardChanged();
    }
}

ClipboardChangeListenerImpl::ClipboardChangeListenerImpl(klplatform::Pasteboard& pasteboard,
                                                         klplatform::MainLoop* loop)
    : m_watcher(std::make_shared<PasteboardWatcher>(pasteboard, loop))
{
}

void ClipboardChangeListenerImpl::StartWatching()
{
    m_watcher->StartWithClipboard(weak_from_this());
}

void ClipboardChangeListenerImpl::StopWatching()
{
    m_watcher->Stop();
}

void ClipboardChangeListenerImpl::SetListener(
    const std::weak_ptr<ClipboardChangeListener>& listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listener = listener;
}

void ClipboardChangeListenerImpl::NotifyClipboardChanged()
{
    std::shared_ptr<ClipboardChangeListener> listener;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        listener = m_listener.lock();
    }
    if (listener)
    {
        listener->SignalClipboardChanged();
    }
}

ClipboardChangeListener::ClipboardChangeListener(const ClipboardControllerWeakPtr&,
                                                 klplatform::Pasteboard& pasteboard,
                                                 klplatform::MainLoop* loop)
    : m_impl(std::make_shared<ClipboardChangeListenerImpl>(pasteboard, loop))
{
}

ClipboardChangeListener::~ClipboardChangeListener()
{
    m_impl->StopWatching();
}

bool ClipboardChangeListener::RegisterForClipboardChanges(
    const ClipboardControllerWeakPtr& controller)
{
    m_impl->SetListener(weak_from_this());
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_controller.expired())
    {
        return false;
    }
    m_controller = controller;
    if (controller.expired())
    {
        return false;
    }
    klhelper::Log(L"CClipboardChangeListener::RegisterForClipboardChanges", klhelper::LogLevelInfo);
    m_impl->StartWatching();
    return true;
}

bool ClipboardChangeListener::UnregisterFromClipboardChanges()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_controller.expired())
    {
        return false;
    }
    m_controller.reset();
    klhelper::Log(L"CClipboardChangeListener::UnregisterFromClipboardChanges",
                  klhelper::LogLevelInfo);
    m_impl->StopWatching();
    return true;
}

void ClipboardChangeListener::SignalClipboardChanged()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (const auto controller = m_controller.lock())
    {
        klhelper::Log(L"CClipboardChangeListener::SignalClipboardChanged",
                      klhelper::LogLevelVerbose);
        controller->ClipboardChanged();
    }
}

}  // namespace kldatatransceiver
