#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <boost/system/error_code.hpp>

#include "gui/contacts/account/requests/ErrorCode.h"
#include "ipc/dispatch/IpcCommandHandlerBase.h"

namespace klclientbase
{
class IDispatcher;
}

namespace klgui
{
class GuiTimer;
class GuiTimerSource;
}  // namespace klgui

namespace klguibackend
{
namespace Detail
{

// What a caller of an account request hears: the answer with its text, the
// server's failure, or that no answer came in time (with the type of the
// request). Each may be empty.
using ResponseCallback = std::function<void(const std::shared_ptr<klhelper::BCommand>& answer,
                                            const std::wstring& text)>;
using ErrorCallback =
    std::function<void(const std::shared_ptr<klhelper::BCommand>& answer, const ErrorCode& error)>;
using TimeoutCallback = std::function<void(std::uint8_t commandType)>;

// The account's table of requests that wait for their answers (class 3): it
// recognises the answers by their request ID (parameter 1), turns failed ones
// into an ErrorCode of the server's category, and gives the requests up when
// the one response timer fires: 30 s for a login request, 10 s for any other.
// A time-out fails every request waiting at that moment.
//
// Threads: answers arrive on the link's dispatch thread (HandleCommand), the
// timer fires on the thread of the timer source (the I/O worker by default),
// RegisterRequest and Clear run on any thread. One mutex guards the table and
// the timer; every callback of a caller is posted to the dispatcher, never
// called inline, on the arrival thread or under that mutex, so a callback may
// send the next request or destroy the sender. Nothing is posted after Clear
// returned, except what an answer or a time-out that raced with it already
// took out of the table.
class CommandResponseHandler : public klinterprocessbase::IpcCommandHandlerBase,
                               public std::enable_shared_from_this<CommandResponseHandler>
{
public:
    // The login command: the one request that waits longer and restarts the
    // timer whatever else waits.
    static constexpr std::uint8_t kLoginCommandType = 4;
    static constexpr std::chrono::milliseconds kLoginTimeout{30000};
    static constexpr std::chrono::milliseconds kRequestTimeout{10000};

    // The answer types of the account requests.
    static const klinterprocessbase::CommandTypeSet& AnswerTypes();

    // Makes the handler and registers it at the endpoint for the answer
    // types, with the contact list's priority, so that both see every answer
    // and each takes the request IDs of its own table. Without an endpoint
    // the link logs that it was not set up and the requests end in their
    // time-out. `timers` defaults to the I/O worker's.
    static std::shared_ptr<CommandResponseHandler> Create(
        const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint,
        std::shared_ptr<klclientbase::IDispatcher> dispatcher,
        std::shared_ptr<klgui::GuiTimerSource> timers = nullptr);

    CommandResponseHandler(std::shared_ptr<klclientbase::IDispatcher> dispatcher,
                           std::shared_ptr<klgui::GuiTimerSource> timers);
    ~CommandResponseHandler() override;
    CommandResponseHandler(const CommandResponseHandler&) = delete;
    CommandResponseHandler& operator=(const CommandResponseHandler&) = delete;

    // One answer. Always true: an answer whose request is not in this table
    // (unknown, answered or given up) delivers nothing.
    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& answer) override;
    void GetCommands(klinterprocessbase::CommandMap& commands) override;

    // Enters the request under its ID (parameter 255), replacing an entry of
    // that ID, and starts the timer when it is the only one waiting or a
    // login request. Call it before the request is sent, so that its answer
    // cannot overtake the entry.
    void RegisterRequest(const klhelper::BCommand& request, ResponseCallback onResponse,
                         ErrorCallback onError, TimeoutCallback onTimeout);

    // Takes a request out of the table without calling anything (its send
    // failed and its caller reports that).
    void ForgetRequest(std::uint32_t requestId);

    // Completions of the secure-network and managed-device requests: each
    // posts the caller's callable with the outcome.
    void HandleSecureNetworkResponse(
        const std::function<void(const std::shared_ptr<klhelper::BCommand>&)>& onResponse,
        const std::function<void(const boost::system::error_code&)>& onError,
        const boost::system::error_code& error, const klhelper::BCommand& answer);
    void HandleProviderResponse(const std::function<void(const boost::system::error_code&,
                                                         const klhelper::BCommand&)>& completion,
                                const boost::system::error_code& error,
                                const klhelper::BCommand& answer);

    // Cancels the timer and forgets every waiting request without calling it.
    void Clear();

    std::size_t PendingRequestCount() const;

private:
    struct PendingRequest
    {
        std::uint8_t commandType = 0;
        // Registration tick plus the type's time-out, in the low 32 bits of
        // the timer source's milliseconds; compared modulo 2^32.
        std::uint32_t deadline = 0;
        ResponseCallback onResponse;
        ErrorCallback onError;
        TimeoutCallback onTimeout;
    };

    std::uint32_t NowTick() const;
    void Post(std::function<void()> function) const;
    // With m_mutex held.
    PendingRequest TakePendingRequest(std::uint32_t requestId);
    void StartTimer(std::chrono::milliseconds delay, std::uint32_t requestId);
    void OnResponseTimeout(std::uint64_t generation, std::uint32_t requestId);

    mutable std::mutex m_mutex;
    std::map<std::uint32_t, PendingRequest> m_pending;
    std::unique_ptr<klgui::GuiTimer> m_timer;
    // Counts the waits; a wait that was cancelled or superseded but whose
    // function already ran finds another number and ends there.
    std::uint64_t m_timerGeneration = 0;
    const std::shared_ptr<klclientbase::IDispatcher> m_dispatcher;
    const std::shared_ptr<klgui::GuiTimerSource> m_timers;
};

}  // namespace Detail
}  // namespace klguibackend
