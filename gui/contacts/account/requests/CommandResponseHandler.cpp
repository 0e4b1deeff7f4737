#include "gui/contacts/account/requests/CommandResponseHandler.h"

#include <utility>

#include "core/io/IDispatcher.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "gui/contacts/account/requests/ServerErrorTexts.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"

namespace klguibackend
{
namespace Detail
{
namespace
{

using klhelper::BCommand;

// Parameters of an answer.
constexpr std::uint8_t kParamAnsweredRequest = 1;
constexpr std::uint8_t kParamFailed = 2;
constexpr std::uint8_t kParamServerError = 3;
constexpr std::uint8_t kParamServerText = 14;

std::chrono::milliseconds TimeoutOf(std::uint8_t commandType)
{
    return commandType == CommandResponseHandler::kLoginCommandType
               ? CommandResponseHandler::kLoginTimeout
               : CommandResponseHandler::kRequestTimeout;
}

// The milliseconds from `now` until `deadline`, both taken modulo 2^32; a
// deadline already reached gives 0.
std::chrono::milliseconds TimeLeft(std::uint32_t now, std::uint32_t deadline)
{
    const auto left = static_cast<std::int32_t>(deadline - now);
    return std::chrono::milliseconds(left > 0 ? left : 0);
}

}  // namespace

const klinterprocessbase::CommandTypeSet& CommandResponseHandler::AnswerTypes()
{
    static const klinterprocessbase::CommandTypeSet types = {1,  20,  21,  22,  57,
                                                             85, 130, 133, 139, 157};
    return types;
}

std::shared_ptr<CommandResponseHandler> CommandResponseHandler::Create(
    const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint,
    std::shared_ptr<klclientbase::IDispatcher> dispatcher,
    std::shared_ptr<klgui::GuiTimerSource> timers)
{
    auto handler =
        std::make_shared<CommandResponseHandler>(std::move(dispatcher), std::move(timers));
    RegisterForCommands(handler, endpoint);
    return handler;
}

CommandResponseHandler::CommandResponseHandler(
    std::shared_ptr<klclientbase::IDispatcher> dispatcher,
    std::shared_ptr<klgui::GuiTimerSource> timers)
    : m_dispatcher(std::move(dispatcher)),
      m_timers(timers ? std::move(timers) : klgui::GuiTimerSource::IOService())
{
}

CommandResponseHandler::~CommandResponseHandler() = default;

void CommandResponseHandler::GetCommands(klinterprocessbase::CommandMap& commands)
{
    commands[klhelper::ipclink::ClassBuddy][klinterprocessbase::PriorityDefault] = AnswerTypes();
}

bool CommandResponseHandler::HandleCommand(const std::shared_ptr<BCommand>& answer)
{
    const std::uint32_t requestId = answer->GetParamUInt(kParamAnsweredRequest).second;
    PendingRequest entry;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        entry = TakePendingRequest(requestId);
    }
    if (!entry.onResponse && !entry.onError)
    {
        return true;
    }

    std::wstring text = answer->GetParamString(kParamServerText).second;
    const auto serverError = answer->GetParamUInt(kParamServerError);
    const auto code = static_cast<std::int32_t>(serverError.second);
    if (serverError.first != 0 && code >= kFirstServerErrorWithText &&
        code <= kLastServerErrorWithText)
    {
        text = ServerErrorText(code);
    }

    const auto shared = std::make_shared<BCommand>(*answer);
    const auto failed = answer->GetParamUInt(kParamFailed);
    if (failed.first != 0 && failed.second != 0)
    {
        if (entry.onError)
        {
            const ErrorCode error(code, ErrorCode::CategoryServer, text);
            Post([onError = std::move(entry.onError), shared, error] { onError(shared, error); });
        }
        return true;
    }
    if (entry.onResponse)
    {
        Post([onResponse = std::move(entry.onResponse), shared, text]
             { onResponse(shared, text); });
    }
    return true;
}

void CommandResponseHandler::RegisterRequest(const BCommand& request, ResponseCallback onResponse,
                                             ErrorCallback onError, TimeoutCallback onTimeout)
{
    const std::uint32_t requestId = request.GetParamUInt(BCommand::kParamCommandId).second;
    const std::uint8_t commandType = request.GetCommandType();
    const std::chrono::milliseconds timeout = TimeoutOf(commandType);

    std::lock_guard<std::mutex> lock(m_mutex);
    PendingRequest& entry = m_pending[requestId];
    entry.commandType = commandType;
    entry.deadline = NowTick() + static_cast<std::uint32_t>(timeout.count());
    entry.onResponse = std::move(onResponse);
    entry.onError = std::move(onError);
    entry.onTimeout = std::move(onTimeout);
    // A login waits longer than everything before it: its own timer replaces
    // theirs, and when it fires they are given up with it.
    if (m_pending.size() == 1 || commandType == kLoginCommandType)
    {
        StartTimer(timeout, requestId);
    }
}

CommandResponseHandler::PendingRequest CommandResponseHandler::TakePendingRequest(
    std::uint32_t requestId)
{
    const auto found = m_pending.find(requestId);
    if (found == m_pending.end())
    {
        return PendingRequest();
    }
    PendingRequest entry = std::move(found->second);
    m_pending.erase(found);
    if (m_pending.empty())
    {
        m_timer.reset();
        ++m_timerGeneration;
        return entry;
    }
    // The first deadline; a tie keeps the lower ID (the map's order).
    const std::uint32_t now = NowTick();
    auto first = m_pending.begin();
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
    {
        if (TimeLeft(now, it->second.deadline) < TimeLeft(now, first->second.deadline))
        {
            first = it;
        }
    }
    StartTimer(TimeLeft(now, first->second.deadline), first->first);
    return entry;
}

void CommandResponseHandler::StartTimer(std::chrono::milliseconds delay, std::uint32_t requestId)
{
    const std::uint64_t generation = ++m_timerGeneration;
    m_timer.reset();
    std::weak_ptr<CommandResponseHandler> weak = weak_from_this();
    m_timer = m_timers->Start(delay,
                              [weak, generation, requestId]
                              {
                                  if (const auto self = weak.lock())
                                  {
                                      self->OnResponseTimeout(generation, requestId);
                                  }
                              });
}

void CommandResponseHandler::OnResponseTimeout(std::uint64_t generation, std::uint32_t requestId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (generation != m_timerGeneration || m_pending.count(requestId) == 0)
    {
        return;
    }
    m_timer.reset();
    ++m_timerGeneration;
    for (auto& [id, entry] : m_pending)
    {
        if (entry.onTimeout)
        {
            // Posting never blocks, so it may happen under the lock.
            Post([onTimeout = std::move(entry.onTimeout), type = entry.commandType]
                 { onTimeout(type); });
        }
    }
    m_pending.clear();
}

void CommandResponseHandler::HandleSecureNetworkResponse(
    const std::function<void(const std::shared_ptr<BCommand>&)>& onResponse,
    const std::function<void(const boost::system::error_code&)>& onError,
    const boost::system::error_code& error, const BCommand& answer)
{
    if (error)
    {
        if (onError)
        {
            Post([onError, error] { onError(error); });
        }
        return;
    }
    if (onResponse)
    {
        Post([onResponse, shared = std::make_shared<BCommand>(answer)] { onResponse(shared); });
    }
}

void CommandResponseHandler::HandleProviderResponse(
    const std::function<void(const boost::system::error_code&, const BCommand&)>& completion,
    const boost::system::error_code& error, const BCommand& answer)
{
    if (completion)
    {
        Post([completion, error, copy = BCommand(answer)] { completion(error, copy); });
    }
}

void CommandResponseHandler::ForgetRequest(std::uint32_t requestId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    TakePendingRequest(requestId);
}

void CommandResponseHandler::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timer.reset();
    ++m_timerGeneration;
    m_pending.clear();
}

std::size_t CommandResponseHandler::PendingRequestCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending.size();
}

std::uint32_t CommandResponseHandler::NowTick() const
{
    return static_cast<std::uint32_t>(m_timers->Now().count());
}

void CommandResponseHandler::Post(std::function<void()> function) const
{
    if (!m_dispatcher)
    {
        klhelper::Log(L"CommandResponseHandler: no dispatcher, result dropped",
                      klhelper::LogLevelError);
        return;
    }
    m_dispatcher->Post(function);
}

}  // namespace Detail
}  // namespace klguibackend
