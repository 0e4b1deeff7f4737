#pragma once

// The account's and the chat's way to the server in tests and fuzz targets:
// a sender that keeps each request instead of sending it and answers it when
// the test says so, in any order, after its time-out or never, through the
// real response table (with its error table and its timer on a manual clock)
// so that the callers hear exactly what they would hear from the link.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/io/IDispatcher.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "gui/contacts/account/requests/CommandResponseHandler.h"
#include "gui/contacts/account/requests/Sender.h"
#include "tests/gui/support/ManualTimerSource.h"

namespace kltest
{

// A dispatcher whose work runs only when the test drains it, on the test's
// thread: a result that ran before RunAll was called inline.
class QueueDispatcher : public klclientbase::IDispatcher
{
public:
    void Post(const std::function<void()>& function) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(function);
    }

    // Runs what is queued, also what the work queues; the number run.
    int RunAll()
    {
        int count = 0;
        for (;;)
        {
            std::function<void()> work;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_queue.empty())
                {
                    return count;
                }
                work = std::move(m_queue.front());
                m_queue.pop_front();
            }
            work();
            ++count;
        }
    }

    std::size_t Pending() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_queue.size();
    }

private:
    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue;
};

// Answers as the network side writes them (class 3).
inline klhelper::BCommand AnswerTo(std::uint32_t requestId, std::uint8_t answerType,
                                   const std::wstring& text = std::wstring())
{
    klhelper::BCommand answer(answerType);
    klhelper::AddParamUInt8(answer, klhelper::BCommand::kParamCommandClass,
                            klhelper::ipclink::ClassBuddy);
    answer.AddParamUInt(1, requestId);
    if (!text.empty())
    {
        answer.AddParam(14, text);
    }
    return answer;
}

inline klhelper::BCommand FailureTo(std::uint32_t requestId, std::uint8_t answerType,
                                    std::uint32_t serverError, const std::wstring& text)
{
    klhelper::BCommand answer = AnswerTo(requestId, answerType, text);
    answer.AddParamUInt(2, 1);
    answer.AddParamUInt(3, serverError);
    return answer;
}

// What became of a request at the caller, as the callables heard it.
struct HeardOutcome
{
    enum Kind
    {
        Response,
        Error,
        Timeout
    };
    Kind kind = Response;
    std::uint32_t requestId = 0;
    std::uint8_t commandType = 0;
    std::wstring text;
    int code = 0;
    int category = 0;
    // On the manual clock, when the caller heard it.
    std::chrono::milliseconds at{0};
};

// Threads: any thread may send and answer; the callables run when the test
// drains the dispatcher.
class ScriptedAccountSender : public klguibackend::Detail::ISender
{
public:
    using Handler = klguibackend::Detail::CommandResponseHandler;

    struct Sent
    {
        klhelper::BCommand command;
        std::uint32_t requestId = 0;
    };

    ScriptedAccountSender()
        : m_clock(std::make_shared<ManualTimerSource>()),
          m_dispatcher(std::make_shared<QueueDispatcher>()),
          m_handler(std::make_shared<Handler>(m_dispatcher, m_clock))
    {
    }
    ~ScriptedAccountSender() override { m_handler->Clear(); }

    // --- The caller's side.
    bool SendCommand(klhelper::BCommand& command, std::uint32_t, Completion) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_plain.push_back(command);
        return !m_linkGone;
    }
    bool SendRequest(klhelper::BCommand& command, klguibackend::Detail::ResponseCallback onResponse,
                     klguibackend::Detail::ErrorCallback onError,
                     klguibackend::Detail::TimeoutCallback onTimeout) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_linkGone)
            {
                return false;
            }
        }
        if (!klguibackend::Detail::StampAccountRequest(command, m_session))
        {
            return false;
        }
        m_handler->RegisterRequest(command, std::move(onResponse), std::move(onError),
                                   std::move(onTimeout));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(
            {command, command.GetParamUInt(klhelper::BCommand::kParamCommandId).second});
        return true;
    }
    bool SendSecureNetworkRequest(klhelper::BCommand&, std::uint32_t, SecureResponse,
                                  SecureError) override
    {
        return false;
    }
    void SendManagedDeviceRequest(std::int32_t, const klhelper::BCommand&,
                                  ProviderCompletion) override
    {
    }
    void SendManagedDeviceRequest(std::int32_t, const klhelper::BCommand&,
                                  const klhelper::BCommand::Guid&, ProviderCompletion) override
    {
    }
    void SendManagedDeviceRequestTo(std::uint32_t, std::uint32_t, const klhelper::BCommand::Guid&,
                                    const klhelper::BCommand&, ProviderCompletion) override
    {
    }
    std::uint32_t GetAccountId() const override { return m_session.accountId; }
    std::uint32_t GetSessionNumber() const override { return m_session.sessionNumber; }
    void SetSessionData(std::uint32_t accountId, std::uint32_t sessionNumber,
                        const klhelper::ByteArrayTuple& sessionProof,
                        const klencrypt::StoredDataKeyHandle& dataEncryption) override
    {
        m_session.accountId = accountId;
        m_session.sessionNumber = sessionNumber;
        m_session.sessionProof = sessionProof;
        m_session.dataEncryption = dataEncryption;
    }

    // --- The test's side.
    void SetSession(klguibackend::Detail::SessionValues session) { m_session = std::move(session); }
    // The link is gone: requests are refused and nothing is registered.
    void SetLinkGone(bool gone)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_linkGone = gone;
    }

    std::vector<Sent> Requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    std::uint32_t RequestId(std::size_t index) const { return Requests().at(index).requestId; }

    // Answers the index-th request (success or failure as built), as the
    // link's thread would hand it on.
    void Answer(std::size_t index, std::uint8_t answerType, const std::wstring& text = L"")
    {
        Deliver(AnswerTo(RequestId(index), answerType, text));
    }
    void Fail(std::size_t index, std::uint8_t answerType, std::uint32_t serverError,
              const std::wstring& text = L"")
    {
        Deliver(FailureTo(RequestId(index), answerType, serverError, text));
    }
    // Answers the requests in the given order, each with `answerType`.
    void AnswerInOrder(const std::vector<std::size_t>& order, std::uint8_t answerType)
    {
        for (const std::size_t index : order)
        {
            Answer(index, answerType);
        }
    }
    void Deliver(const klhelper::BCommand& answer)
    {
        m_handler->HandleCommand(std::make_shared<klhelper::BCommand>(answer));
    }

    // Moves the clock on; the time-outs that are due fire on this thread.
    void Advance(std::chrono::milliseconds step) { m_clock->Advance(step); }
    std::chrono::milliseconds Now() const { return m_clock->Now(); }
    // Runs the posted results.
    int RunPosted() { return m_dispatcher->RunAll(); }

    // Callables that write what they hear into `heard`, stamped with the
    // clock and the request they were given for (set once it is known).
    struct Callables
    {
        klguibackend::Detail::ResponseCallback onResponse;
        klguibackend::Detail::ErrorCallback onError;
        klguibackend::Detail::TimeoutCallback onTimeout;
    };
    Callables Recording(std::vector<HeardOutcome>& heard, std::uint32_t requestId = 0)
    {
        auto clock = m_clock;
        Callables callables;
        callables.onResponse = [&heard, clock](const std::shared_ptr<klhelper::BCommand>& answer,
                                               const std::wstring& text)
        {
            HeardOutcome outcome;
            outcome.kind = HeardOutcome::Response;
            outcome.requestId = answer->GetParamUInt(1).second;
            outcome.text = text;
            outcome.at = clock->Now();
            heard.push_back(outcome);
        };
        callables.onError = [&heard, clock](const std::shared_ptr<klhelper::BCommand>& answer,
                                            const klguibackend::ErrorCode& error)
        {
            HeardOutcome outcome;
            outcome.kind = HeardOutcome::Error;
            outcome.requestId = answer->GetParamUInt(1).second;
            outcome.text = error.GetText();
            outcome.code = error.GetCode();
            outcome.category = error.GetCategory();
            outcome.at = clock->Now();
            heard.push_back(outcome);
        };
        callables.onTimeout = [&heard, clock, requestId](std::uint8_t type)
        {
            HeardOutcome outcome;
            outcome.kind = HeardOutcome::Timeout;
            outcome.requestId = requestId;
            outcome.commandType = type;
            outcome.at = clock->Now();
            heard.push_back(outcome);
        };
        return callables;
    }
    // Sends a request of the type whose callables record into `heard`.
    bool SendRecorded(std::uint8_t commandType, std::vector<HeardOutcome>& heard)
    {
        klhelper::BCommand request(commandType);
        const std::uint32_t requestId = klhelper::BCommand::NewCommandID();
        request.AddParamUInt(klhelper::BCommand::kParamCommandId, requestId);
        Callables callables = Recording(heard, requestId);
        return SendRequest(request, std::move(callables.onResponse), std::move(callables.onError),
                           std::move(callables.onTimeout));
    }

    const std::shared_ptr<Handler>& GetHandler() const { return m_handler; }
    const std::shared_ptr<ManualTimerSource>& GetClock() const { return m_clock; }
    const std::shared_ptr<QueueDispatcher>& GetDispatcher() const { return m_dispatcher; }

private:
    const std::shared_ptr<ManualTimerSource> m_clock;
    const std::shared_ptr<QueueDispatcher> m_dispatcher;
    const std::shared_ptr<Handler> m_handler;
    klguibackend::Detail::SessionValues m_session;
    mutable std::mutex m_mutex;
    std::vector<Sent> m_requests;
    std::vector<klhelper::BCommand> m_plain;
    bool m_linkGone = false;
};

}  // namespace kltest
