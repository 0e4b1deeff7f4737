#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/wire/BCommand.h"
#include "tests/support/FakeIpcEndpoint.h"

namespace kltest
{

// The interface's side of message boxes requested over the link: it takes
// the show requests that reach it (type 4, class 1, without the close flag)
// and, when told, answers one as the interface's handler does: type 10,
// class 1, 250 the request's command ID, 2 the pressed button, 1 the box ID,
// to the process type of the request's parameter 13. No answer goes out for
// a request without command ID or with parameter 13 of 0. With `answerAtOnce`
// it answers every request while it arrives, with that button.
class FakeMessageBoxInterface
{
public:
    explicit FakeMessageBoxInterface(std::shared_ptr<FakeIpcEndpoint> endpoint)
        : m_endpoint(std::move(endpoint))
    {
    }

    // Installs this interface as the local receiver (the interface is the
    // same process).
    void ReceiveLocally()
    {
        m_endpoint->SetLocalHandler([this](const klhelper::BCommand& command) { Take(command); });
    }

    void AnswerAtOnce(int button)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answerAtOnce = true;
        m_button = button;
    }

    // A request the link delivered (for a remote interface, the test hands
    // over what the endpoint recorded).
    void Take(const klhelper::BCommand& request)
    {
        if (request.GetCommandType() != 4 || request.GetParamUChar(254).second != 1)
        {
            return;
        }
        bool answerNow = false;
        int button = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (request.HasParam(12))
            {
                m_closed.push_back(request.GetParamUInt(4).second);
                return;
            }
            m_requests.push_back(request);
            answerNow = m_answerAtOnce;
            button = m_button;
        }
        if (answerNow)
        {
            Press(request, button);
        }
    }

    // Answers a request; false when the handler would send nothing.
    bool Press(const klhelper::BCommand& request, int button)
    {
        const std::uint32_t commandID = request.GetParamUInt(255).second;
        const std::uint32_t target = request.GetParamUInt(13).second;
        if (commandID == 0 || target == 0)
        {
            return false;
        }
        klhelper::BCommand answer(10, 1, nullptr);
        answer.AddParamUInt(250, commandID);
        answer.AddParamUInt(2, static_cast<std::uint32_t>(button));
        answer.AddParamUInt(1, request.GetParamUInt(4).second);
        return m_endpoint->Answer(answer);
    }

    std::vector<klhelper::BCommand> Requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    std::vector<std::uint32_t> Closed() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_closed;
    }

private:
    const std::shared_ptr<FakeIpcEndpoint> m_endpoint;
    mutable std::mutex m_mutex;
    bool m_answerAtOnce = false;
    int m_button = 0;
    std::vector<klhelper::BCommand> m_requests;
    std::vector<std::uint32_t> m_closed;
};

}  // namespace kltest
