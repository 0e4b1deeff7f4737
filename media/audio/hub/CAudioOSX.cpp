#include "media/audio/hub/CAudioOSX.h"

#include <future>

#include "core/logging/Logging.h"
#include "platform/application/loop/MainLoop.h"

namespace klmultimedia
{

CAudioOSX::MainThread CAudioOSX::MainLoopThread()
{
    return {[](std::function<void()> work)
            { klplatform::MainLoop::Instance().Post(std::move(work)); },
            []
            {
                auto& loop = klplatform::MainLoop::Instance();
                // Without a running loop nothing would run posted work: the
                // caller's thread stands for the main thread.
                return !loop.IsRunning() || loop.IsLoopThread();
            }};
}

CAudioOSX::CAudioOSX(AudioDeviceIdentifier deviceUID, MainThread mainThread)
    : m_deviceUID(std::move(deviceUID)), m_mainThread(std::move(mainThread))
{
}

CAudioOSX::~CAudioOSX()
{
    Shutdown();
}

void CAudioOSX::Start()
{
    // Starting counts as running here: a second start before the first ran
    // would make a second queue.
    std::shared_ptr<CAudioOSX> self(weak_from_this());  // throws std::bad_weak_ptr when not shared
    bool idle = false;
    if (m_running || m_stopping || !m_starting.compare_exchange_strong(idle, true))
    {
        return;
    }
    m_mainThread.post(
        [self]
        {
            // Running before the queue starts: a buffer may come back within
            // one buffer's duration, before the start returns.
            self->m_running = true;
            self->StartAudioQueue();
            if (!self->IsQueueRunning())
            {
                self->m_running = false;
            }
            self->m_starting = false;
        });
}

bool CAudioOSX::IsQueueRunning()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_queue && m_queue->IsRunning();
}

void CAudioOSX::Stop()
{
    std::shared_ptr<CAudioOSX> self(weak_from_this());
    bool idle = false;
    if (!m_running || !m_stopping.compare_exchange_strong(idle, true))
    {
        return;
    }
    m_mainThread.post(
        [self]
        {
            self->StopQueueNow();
            self->m_running = false;
            self->m_stopping = false;
        });
}

void CAudioOSX::StopQueueNow()
{
    if (!m_queue)
    {
        return;
    }
    const int status = m_queue->Stop(true);
    if (status != 0)
    {
        klhelper::Log(
            klhelper::LogFormat(L"CAudioBuffer::stopAudioQueue() AudioQueueStop failed %1%") %
                status,
            klhelper::LogLevelError);
    }
}

void CAudioOSX::ReleaseAudioQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_queue)
        {
            // The stand-in queue's disposal cannot fail; the queue is gone either way.
            m_queue.reset();
            m_buffers.clear();
        }
    }
    m_meteringEnabled = false;
    std::lock_guard<std::mutex> meter(m_meterMutex);
    m_meters.reset();
}

void CAudioOSX::EnableLevelMetering()
{
    if (m_meteringEnabled || !m_queue)
    {
        return;
    }
    std::lock_guard<std::mutex> meter(m_meterMutex);
    m_meters =
        std::make_unique<std::vector<klplatform::OutputQueue::ChannelLevel>>(m_format.channels);
    const int status = m_queue->EnableLevelMetering(true);
    if (status == 0)
    {
        m_meteringEnabled = true;
    }
    else
    {
        klhelper::Log(klhelper::LogFormat(L"CAudioOSX::enableLevelMetering() failed %1%") % status,
                      klhelper::LogLevelError);
    }
}

void CAudioOSX::UpdateLevel()
{
    if (!m_meteringEnabled)
    {
        return;
    }
    std::lock_guard<std::mutex> meter(m_meterMutex);
    if (m_meters && m_queue && m_queue->GetLevelMeter(*m_meters) == 0 && !m_meters->empty())
    {
        LevelChanged((*m_meters)[0].averagePower);
    }
}

void CAudioOSX::Shutdown()
{
    if (m_shutDown)
    {
        return;
    }
    m_shutDown = true;
    m_stopping = true;
    auto dispose = [this]
    {
        StopQueueNow();
        ReleaseAudioQueue();
    };
    if (m_mainThread.isMainThread())
    {
        dispose();
        return;
    }
    std::promise<void> done;
    m_mainThread.post(
        [&]
        {
            dispose();
            done.set_value();
        });
    done.get_future().wait();
}

}  // namespace klmultimedia
