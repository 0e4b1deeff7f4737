#include "session/media/CRemoteAudioSender.h"

#include <utility>
#include <vector>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "session/channel/CPseudoSocket.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klmultimedia
{
namespace
{

// How the sound leaves the pseudo socket towards the partner.
constexpr std::uint32_t kRemoteAudioSendFlags = 136;
constexpr std::uint32_t kRemoteAudioDestination = 1;

std::mutex g_captureMutex;
RemoteAudioCaptureFactory g_captureFactory;

RemoteAudioCaptureFactory CaptureFactory()
{
    std::lock_guard<std::mutex> lock(g_captureMutex);
    return g_captureFactory;
}

}  // namespace

void SetRemoteAudioCaptureFactory(RemoteAudioCaptureFactory factory)
{
    std::lock_guard<std::mutex> lock(g_captureMutex);
    g_captureFactory = std::move(factory);
}

CRemoteAudioSender::Subscription::Subscription(std::weak_ptr<CRemoteAudioSender> sender,
                                               std::uint64_t id)
    : m_sender(std::move(sender)), m_id(id)
{
}

CRemoteAudioSender::Subscription::Subscription(Subscription&& other) noexcept
    : m_sender(std::move(other.m_sender)), m_id(other.m_id)
{
    other.m_id = 0;
}

CRemoteAudioSender::Subscription& CRemoteAudioSender::Subscription::operator=(
    Subscription&& other) noexcept
{
    if (this != &other)
    {
        Reset();
        m_sender = std::move(other.m_sender);
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

CRemoteAudioSender::Subscription::~Subscription()
{
    Reset();
}

void CRemoteAudioSender::Subscription::Reset()
{
    if (const auto sender = m_sender.lock(); sender && m_id != 0)
    {
        sender->Unsubscribe(m_id);
    }
    m_sender.reset();
    m_id = 0;
}

bool CRemoteAudioSender::Subscription::IsConnected() const
{
    const auto sender = m_sender.lock();
    return sender && m_id != 0 && sender->IsSubscribed(m_id);
}

CRemoteAudioSender::CRemoteAudioSender(std::weak_ptr<klgui::CServerClientBaseGUI> session)
    : m_session(std::move(session))
{
}

CRemoteAudioSender::~CRemoteAudioSender()
{
    Stop();
}

bool CRemoteAudioSender::Start()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_running)
    {
        return true;
    }
    if (!m_capture)
    {
        const auto factory = CaptureFactory();
        lock.unlock();
        std::unique_ptr<IRemoteAudioCapture> capture = factory ? factory(*this) : nullptr;
        lock.lock();
        if (!capture)
        {
            klhelper::Log(
                L"CRemoteAudioSender: no sound capture on this computer, the partner "
                L"hears nothing",
                klhelper::LogLevelWarning);
            return false;
        }
        if (!m_capture)
        {
            m_capture = std::move(capture);
        }
    }
    m_running = m_capture->Start(m_rate);
    if (!m_running)
    {
        klhelper::Log(L"CRemoteAudioSender: the sound capture did not start",
                      klhelper::LogLevelWarning);
    }
    return m_running;
}

void CRemoteAudioSender::Stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running && m_capture)
    {
        m_capture->Stop();
    }
    m_running = false;
}

bool CRemoteAudioSender::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

void CRemoteAudioSender::SetRate(std::uint32_t rate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rate = rate;
    if (m_capture)
    {
        m_capture->SetRate(rate);
    }
}

std::uint32_t CRemoteAudioSender::GetRate() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rate;
}

CRemoteAudioSender::Subscription CRemoteAudioSender::Subscribe(OutputSlot slot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::uint64_t id = m_nextID++;
    m_subscribers.emplace(id, std::move(slot));
    return Subscription(weak_from_this(), id);
}

bool CRemoteAudioSender::IsSubscribed(std::uint64_t id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_subscribers.count(id) != 0;
}

void CRemoteAudioSender::Unsubscribe(std::uint64_t id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_subscribers.erase(id);
}

void CRemoteAudioSender::Deliver(const klhelper::BCommand& command)
{
    if (const auto session = m_session.lock())
    {
        if (const auto socket = session->GetPseudoSocket())
        {
            klhelper::BCommand copy(command);
            socket->Send(copy, kRemoteAudioSendFlags, kRemoteAudioDestination, nullptr, 0);
        }
    }
    std::vector<OutputSlot> slots;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [id, slot] : m_subscribers)
        {
            slots.push_back(slot);
        }
    }
    for (const auto& slot : slots)
    {
        slot(command);
    }
}

}  // namespace klmultimedia
