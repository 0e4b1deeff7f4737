#include "tests/support/network/SessionEnvironmentDouble.h"

#include "settings/store/ISettings.h"

namespace kltest
{

SessionEnvironmentDouble::SessionEnvironmentDouble()
{
    klnetwork::SessionEnvironment environment;
    environment.sendToProcesses =
        [state = m_state](klhelper::BCommand& command, std::uint32_t mask, int osSession, bool flag)
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->sent.push_back({command, mask, osSession, flag});
        return true;
    };
    environment.dropQueuedCommands = [state = m_state](int osSession, std::uint32_t sessionID)
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->dropped.emplace_back(osSession, sessionID);
    };
    environment.showMessageBox =
        [state = m_state](const std::wstring& caption, const std::wstring& text, int)
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->boxes.emplace_back(caption, text);
    };
    environment.startDesktopProcess = [state = m_state](std::uint32_t)
    { return state->desktopSession.load(); };
    environment.setRemoteSessionFlag = [state = m_state](int osSession, std::uint32_t value)
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->flags.emplace_back(osSession, value);
    };
    environment.isDesktopConnected = [](int) { return false; };
    environment.runningProcessTypes = [state = m_state](int) { return state->processTypes.load(); };
    environment.setRemoteLogoffTime =
        [state = m_state](int osSession, std::chrono::system_clock::time_point time)
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->logoffTimes.emplace_back(osSession, time);
    };
    environment.tickMilliseconds = [state = m_state] { return state->now.load(); };
    environment.consoleUser = [state = m_state] { return state->consoleUser.load(); };
    environment.settings = [state = m_state] { return state->settings; };
    environment.onlineProxy =
        [state = m_state]() -> std::optional<std::optional<klhelper::ProxyOptions>>
    {
        if (!state->online)
        {
            return std::nullopt;
        }
        return std::optional<klhelper::ProxyOptions>();
    };
    environment.routerPort = [state = m_state](int) { return state->routerPort.load(); };
    environment.timers =
        [state = m_state](std::chrono::milliseconds delay, std::function<void()> function)
    {
        auto handle = std::make_shared<int>(0);
        std::lock_guard<std::mutex> lock(state->mutex);
        state->timers.push_back({delay, std::move(function), handle});
        return std::shared_ptr<void>(handle);
    };
    environment.lastSessionTerminated = [state = m_state](int osSession)
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->lastTerminated.push_back(osSession);
    };
    environment.createNegotiation =
        [state = m_state](std::function<void(bool)> completion,
                          klnetwork::KLSessionInformation& session, int version,
                          int mode) -> std::shared_ptr<klnetwork::NegotiateEncryptionBase>
    {
        auto negotiation =
            std::make_shared<FakeNegotiation>(std::move(completion), session, version, mode);
        std::lock_guard<std::mutex> lock(state->mutex);
        state->negotiations.push_back(negotiation);
        return negotiation;
    };
    klnetwork::SetSessionEnvironment(std::move(environment));
}

SessionEnvironmentDouble::~SessionEnvironmentDouble()
{
    klnetwork::SetSessionEnvironment(klnetwork::SessionEnvironment());
}

std::vector<SessionEnvironmentDouble::Sent> SessionEnvironmentDouble::SentOfType(
    std::uint8_t commandClass, std::uint8_t type) const
{
    std::vector<Sent> found;
    for (auto& sent : AllSent())
    {
        if (sent.command.GetCommandType() == type &&
            sent.command.GetParamUChar(klhelper::BCommand::kParamCommandClass).second ==
                commandClass)
        {
            found.push_back(std::move(sent));
        }
    }
    return found;
}

std::vector<SessionEnvironmentDouble::Sent> SessionEnvironmentDouble::AllSent() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->sent;
}

std::vector<std::pair<std::wstring, std::wstring>> SessionEnvironmentDouble::MessageBoxes() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->boxes;
}

std::vector<std::pair<int, std::uint32_t>> SessionEnvironmentDouble::Dropped() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->dropped;
}

std::vector<std::pair<int, std::uint32_t>> SessionEnvironmentDouble::RemoteSessionFlags() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->flags;
}

std::vector<int> SessionEnvironmentDouble::LastSessionTerminated() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->lastTerminated;
}

std::vector<std::pair<int, std::chrono::system_clock::time_point>>
SessionEnvironmentDouble::RemoteLogoffTimes() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->logoffTimes;
}

std::vector<std::size_t> SessionEnvironmentDouble::LiveTimers() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    std::vector<std::size_t> live;
    for (std::size_t index = 0; index < m_state->timers.size(); ++index)
    {
        if (!m_state->timers[index].handle.expired())
        {
            live.push_back(index);
        }
    }
    return live;
}

std::size_t SessionEnvironmentDouble::TimerCount() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->timers.size();
}

std::chrono::milliseconds SessionEnvironmentDouble::TimerDelay(std::size_t index) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->timers.at(index).delay;
}

void SessionEnvironmentDouble::FireTimer(std::size_t index)
{
    std::function<void()> function;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->timers.at(index).handle.expired())
        {
            return;
        }
        function = m_state->timers.at(index).function;
    }
    function();
}

std::vector<std::shared_ptr<FakeNegotiation>> SessionEnvironmentDouble::Negotiations() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->negotiations;
}

}  // namespace kltest
