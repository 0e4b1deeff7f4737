#include "session/channel/CPseudoSocket.h"

#include <map>

#include <boost/signals2/signal.hpp>

#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "core/system/PlatformUtilities.h"
#include "core/threads/FirstTrueCombiner.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/ipc/SessionFigureNotices.h"

namespace klshared
{
namespace
{
constexpr std::uint8_t kSessionCommandClass = 4;
constexpr std::uint8_t kSessionValueType = klhelper::sessionstatistics::kType;
constexpr std::uint8_t kSessionControlClass = 2;
constexpr std::uint32_t kNetworkSideMask = 1;
// A session value is a statistics row set as the link's statistics value
// sets one.
namespace statisticsvalue = klhelper::ipccontrol::statisticsvalue;

struct RegistryEntry
{
    std::weak_ptr<CPseudoSocket> socket;
    // Identifies the registered socket also while it is being destroyed,
    // when its weak reference has already expired.
    const CPseudoSocket* address = nullptr;
};

// Never destroyed: a login thread that is still ending while the process
// exits closes its socket after the static destructors have run.
std::mutex& RegistryMutex()
{
    static auto* const mutex = new std::mutex;
    return *mutex;
}
std::map<std::uint32_t, RegistryEntry>& Registry()
{
    static auto* const registry = new std::map<std::uint32_t, RegistryEntry>;
    return *registry;
}

std::mutex g_userIdMutex;
CPseudoSocket::UserIdSource g_userIdSource;

int CurrentUserId()
{
    CPseudoSocket::UserIdSource source;
    {
        std::lock_guard<std::mutex> lock(g_userIdMutex);
        source = g_userIdSource;
    }
    return source ? source() : klhelper::GetUID();
}

void AddUInt(klhelper::BCommand& command, std::uint8_t number, std::uint32_t value)
{
    command.AddParamUInt(number, value);
}

// An empty reference means "no owner to track"; tracking it would expire the
// slot at once.
bool IsEmpty(const std::weak_ptr<void>& tracked)
{
    const std::weak_ptr<void> empty;
    return !tracked.owner_before(empty) && !empty.owner_before(tracked);
}

// An extended slot that runs `handler` while `tracked` lives, holding it for
// the call, and disconnects at its first call after it went (answering as
// the handler's default value).
template <typename Handler>
auto WhileTrackedLives(Handler handler, std::weak_ptr<void> tracked)
{
    return [handler = std::move(handler), tracked = std::move(tracked)](
               const boost::signals2::connection& self, const auto&... arguments)
    {
        const std::shared_ptr<void> owner = tracked.lock();
        if (!owner)
        {
            self.disconnect();
            return decltype(handler(arguments...))();
        }
        return handler(arguments...);
    };
}
}  // namespace

struct CPseudoSocket::Signals
{
    boost::signals2::signal<bool(const std::shared_ptr<klhelper::BCommand>&),
                            klhelper::FirstTrueCombiner>
        command;
    boost::signals2::signal<void()> notify;
};

CPseudoSocket::CPseudoSocket() : m_signals(std::make_unique<Signals>()) {}

std::shared_ptr<CPseudoSocket> CPseudoSocket::Create()
{
    return std::shared_ptr<CPseudoSocket>(new CPseudoSocket());
}

CPseudoSocket::~CPseudoSocket()
{
    Close(false);
}

std::shared_ptr<CPseudoSocket> CPseudoSocket::Find(std::uint32_t socketID)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    const auto found = Registry().find(socketID);
    return found == Registry().end() ? nullptr : found->second.socket.lock();
}

std::shared_ptr<CPseudoSocket> CPseudoSocket::GetOrCreate(std::uint32_t socketID)
{
    if (std::shared_ptr<CPseudoSocket> socket = Find(socketID))
    {
        return socket;
    }
    std::shared_ptr<CPseudoSocket> socket = Create();
    socket->SetSocketID(socketID);
    return socket;
}

void CPseudoSocket::SetSocketID(std::uint32_t socketID)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_socketID == socketID)
        {
            return;
        }
        m_socketID = socketID;
        m_state = StateOpen;
    }
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry()[socketID] = RegistryEntry{weak_from_this(), this};
}

void CPseudoSocket::Deliver(const std::shared_ptr<klhelper::BCommand>& command)
{
    // Most sockets have only a reader: calling an empty signal costs more
    // than the queue itself.
    if (!m_signals->command.empty() && m_signals->command(command))
    {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(command);
    }
    m_queueCondition.notify_all();
    if (!m_signals->notify.empty())
    {
        m_signals->notify();
    }
}

int CPseudoSocket::Receive(std::shared_ptr<klhelper::BCommand>& out, bool wait)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_queue.empty() && wait && m_state != StateClosing && m_state != StateClosed)
    {
        // One wait only: a wake-up without a command answers "nothing",
        // which the readers' loops expect.
        m_queueCondition.wait(lock);
    }
    if (!m_queue.empty())
    {
        out = std::move(m_queue.front());
        m_queue.pop_front();
        return ReceiveCommand;
    }
    return m_state == StateOpen ? ReceiveNothing : static_cast<int>(m_state);
}

bool CPseudoSocket::Send(klhelper::BCommand& command, std::uint32_t flags,
                         std::uint32_t destinationMask, ResponseCallback callback,
                         std::uint32_t timeoutSeconds)
{
    const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint();
    const std::uint32_t state = GetState();
    if ((state != StateOpen && state != StateClosing) || !endpoint)
    {
        return false;
    }
    if (!m_enabled)
    {
        return true;
    }
    if (!command.HasParam(klhelper::BCommand::kParamCommandClass))
    {
        // A command without a class is a session command for the partner.
        const std::uint8_t sessionClass = kSessionCommandClass;
        command.AddParam(klhelper::BCommand::kParamCommandClass, &sessionClass, 1);
    }
    AddUInt(command, klhelper::ipclink::ParamSessionId, m_socketID);
    AddUInt(command, klhelper::ipclink::ParamSendFlags, flags);
    if (callback)
    {
        try
        {
            const int userId = CurrentUserId();
            if (userId != -1)
            {
                AddUInt(command, klhelper::ipclink::ParamUserId,
                        static_cast<std::uint32_t>(userId));
                const std::uint8_t route = 1;
                command.AddParam(klhelper::ipclink::ParamRouteAnswer, &route, 1);
            }
        }
        catch (const std::exception& error)
        {
            klhelper::LogException(L"PseudoSocket.Send", error);
        }
        endpoint->SendCommandWithResponse(command, destinationMask, std::move(callback),
                                          timeoutSeconds);
    }
    else
    {
        endpoint->SendCommand(command, destinationMask);
    }
    m_bytesSent += command.GetSerializedSize64();
    return true;
}

bool CPseudoSocket::Close(bool handover)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_handover = handover;
    if (m_state != StateOpen)
    {
        return true;
    }
    m_state = StateClosing;
    const std::uint32_t socketID = m_socketID;
    lock.unlock();
    m_queueCondition.notify_all();
    m_signals->notify();
    if (socketID != 0)
    {
        std::lock_guard<std::mutex> registryLock(RegistryMutex());
        const auto found = Registry().find(socketID);
        // A newer socket of the same session may have taken the entry over;
        // it keeps receiving.
        if (found != Registry().end() && found->second.address == this)
        {
            Registry().erase(found);
        }
    }
    lock.lock();
    m_state = StateClosed;
    return true;
}

void CPseudoSocket::SetEnabled(bool enabled)
{
    const bool old = m_enabled.exchange(enabled);
    klhelper::Log(klhelper::LogFormat(L"PseudoSocket set enabled from %1% to %2%") % old % enabled,
                  klhelper::LogLevelVerbose);
}

std::uint32_t CPseudoSocket::GetSocketID() const
{
    return m_socketID;
}

bool CPseudoSocket::GetHandoverFlag() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handover;
}

std::wstring CPseudoSocket::GetName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_name;
}

void CPseudoSocket::SetName(const std::wstring& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_name = name;
}

bool CPseudoSocket::IsClosed() const
{
    const std::uint32_t state = GetState();
    return state == StateClosing || state == StateClosed;
}

std::uint32_t CPseudoSocket::GetState() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

void CPseudoSocket::SendSessionValue(klhelper::BCommand& command) const
{
    if (const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint())
    {
        endpoint->SendCommand(command, kNetworkSideMask);
    }
}

void CPseudoSocket::SetSessionFlag(bool flag)
{
    m_sessionFlag = flag;
    klhelper::BCommand command(kSessionValueType, kSessionControlClass, nullptr);
    AddUInt(command, klhelper::ipclink::ParamSessionId, m_socketID);
    const std::uint8_t byte = flag ? 1 : 0;
    command.AddParam(klhelper::sessionstatistics::kEndStatistics, &byte, 1);
    SendSessionValue(command);
}

void CPseudoSocket::SetSessionValue(std::uint32_t key, std::int64_t value)
{
    klhelper::BCommand command(kSessionValueType, kSessionControlClass, nullptr);
    AddUInt(command, klhelper::ipclink::ParamSessionId, m_socketID);
    AddUInt(command, statisticsvalue::kSlot, key);
    klhelper::AddParamUInt64(command, statisticsvalue::kValue, static_cast<std::uint64_t>(value));
    SendSessionValue(command);
}

void CPseudoSocket::SetSessionText(std::uint32_t key, const std::wstring& text)
{
    klhelper::BCommand command(kSessionValueType, kSessionControlClass, nullptr);
    AddUInt(command, klhelper::ipclink::ParamSessionId, m_socketID);
    AddUInt(command, statisticsvalue::kSlot, key);
    command.AddParam(statisticsvalue::kText, text);
    SendSessionValue(command);
}

// A tracked owner is held by the slot itself while it runs, not by the
// signal: the signal's own hold on a tracked object is let go under the
// connection's lock, and the owner ending there (its last other reference
// went meanwhile) would wait for that lock when it disconnects. A slot
// whose owner is gone disconnects at its next call.
boost::signals2::connection CPseudoSocket::ConnectCommandHandler(CommandHandler handler,
                                                                 std::weak_ptr<void> tracked)
{
    if (IsEmpty(tracked))
    {
        return m_signals->command.connect(std::move(handler));
    }
    return m_signals->command.connect_extended(
        WhileTrackedLives(std::move(handler), std::move(tracked)));
}

boost::signals2::connection CPseudoSocket::ConnectNotify(NotifyCallback callback,
                                                         std::weak_ptr<void> tracked)
{
    if (IsEmpty(tracked))
    {
        return m_signals->notify.connect(std::move(callback));
    }
    return m_signals->notify.connect_extended(
        WhileTrackedLives(std::move(callback), std::move(tracked)));
}

void CPseudoSocket::SetUserIdSource(UserIdSource source)
{
    std::lock_guard<std::mutex> lock(g_userIdMutex);
    g_userIdSource = std::move(source);
}

}  // namespace klshared
