#pragma once

// A session environment that records what the session objects ask of the
// IPC server and the terminal server, runs its timers by hand and answers
// the encryption negotiation as the test says.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "network/securenetwork/negotiation/NegotiateEncryptionBase.h"
#include "network/sessions/registry/SessionEnvironment.h"

namespace klhelper
{
class ISettings;
}

namespace kltest
{

// A negotiation that only records how it was made and started; the test
// completes it.
class FakeNegotiation : public klnetwork::NegotiateEncryptionBase
{
public:
    FakeNegotiation(NegotiationCompletion completion, klnetwork::KLSessionInformation& session,
                    int negotiatedVersion, int mode)
        : NegotiateEncryptionBase(std::move(completion), session, mode, nullptr),
          version(negotiatedVersion)
    {
    }
    void Start() override { started = true; }
    void Finish(bool success) { Complete(success); }
    int Mode() const { return m_mode; }

    const int version;
    bool started = false;
};

class SessionEnvironmentDouble
{
public:
    struct Sent
    {
        klhelper::BCommand command;
        std::uint32_t mask = 0;
        int osSession = 0;
        bool flag = false;
    };

    // Installs itself as the session environment until destroyed.
    SessionEnvironmentDouble();
    ~SessionEnvironmentDouble();
    SessionEnvironmentDouble(const SessionEnvironmentDouble&) = delete;
    SessionEnvironmentDouble& operator=(const SessionEnvironmentDouble&) = delete;

private:
    struct Timer
    {
        std::chrono::milliseconds delay{0};
        std::function<void()> function;
        std::weak_ptr<void> handle;
    };
    // Shared with the installed functions, so that a session that finishes
    // late still writes to live records.
    struct State
    {
        std::atomic<int> desktopSession{501};
        std::atomic<int> consoleUser{501};
        std::atomic<bool> online{true};
        std::atomic<std::uint16_t> routerPort{0};
        std::atomic<std::uint32_t> processTypes{7};
        std::atomic<std::uint64_t> now{1000000};
        std::vector<std::pair<int, std::chrono::system_clock::time_point>> logoffTimes;
        std::shared_ptr<klhelper::ISettings> settings;
        mutable std::mutex mutex;
        std::vector<Sent> sent;
        std::vector<std::pair<std::wstring, std::wstring>> boxes;
        std::vector<std::pair<int, std::uint32_t>> dropped;
        std::vector<std::pair<int, std::uint32_t>> flags;
        std::vector<int> lastTerminated;
        std::vector<Timer> timers;
        std::vector<std::shared_ptr<FakeNegotiation>> negotiations;
    };
    const std::shared_ptr<State> m_state = std::make_shared<State>();

public:
    // --- What the session objects are answered (set before use).
    std::atomic<int>& desktopSession = m_state->desktopSession;
    std::atomic<int>& consoleUser = m_state->consoleUser;
    std::atomic<bool>& online = m_state->online;
    std::atomic<std::uint16_t>& routerPort = m_state->routerPort;
    std::shared_ptr<klhelper::ISettings>& settings = m_state->settings;
    // 1 OR the process types connected for every OS session.
    std::atomic<std::uint32_t>& processTypes = m_state->processTypes;
    // The millisecond tick counter; only tests move it.
    std::atomic<std::uint64_t>& now = m_state->now;

    // --- What they asked, any thread.
    std::vector<Sent> SentOfType(std::uint8_t commandClass, std::uint8_t type) const;
    std::vector<Sent> AllSent() const;
    std::vector<std::pair<std::wstring, std::wstring>> MessageBoxes() const;
    std::vector<std::pair<int, std::uint32_t>> Dropped() const;
    std::vector<std::pair<int, std::uint32_t>> RemoteSessionFlags() const;
    std::vector<int> LastSessionTerminated() const;
    std::vector<std::pair<int, std::chrono::system_clock::time_point>> RemoteLogoffTimes() const;

    // --- Timers.
    std::size_t TimerCount() const;
    std::chrono::milliseconds TimerDelay(std::size_t index) const;
    // Runs the timer's function unless its handle was released.
    void FireTimer(std::size_t index);
    // The indices of the timers whose handles are still held, oldest first.
    std::vector<std::size_t> LiveTimers() const;

    // --- Negotiations, in creation order.
    std::vector<std::shared_ptr<FakeNegotiation>> Negotiations() const;
};

}  // namespace kltest
