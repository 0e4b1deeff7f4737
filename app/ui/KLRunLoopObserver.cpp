#include "app/ui/KLRunLoopObserver.h"

#include <utility>

namespace klui
{

KLRunLoopObserver::KLRunLoopObserver(klplatform::MainLoop& loop) : m_loop(loop) {}

KLRunLoopObserver::~KLRunLoopObserver()
{
    Stop();
}

void KLRunLoopObserver::SetDelegate(std::weak_ptr<KLRunLoopObserverDelegate> delegate)
{
    m_delegate = std::move(delegate);
}

void KLRunLoopObserver::Start()
{
    if (m_observer == 0)
    {
        m_observer = m_loop.AddBeforeWaitObserver([this] { BeforeWait(); });
    }
}

void KLRunLoopObserver::Stop()
{
    if (m_observer != 0)
    {
        m_loop.RemoveBeforeWaitObserver(m_observer);
        m_observer = 0;
    }
}

void KLRunLoopObserver::BeforeWait()
{
    if (const auto delegate = m_delegate.lock())
    {
        delegate->RunLoopDidCall(*this);
    }
}

}  // namespace klui
