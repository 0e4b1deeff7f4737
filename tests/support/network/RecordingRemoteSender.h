#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "core/wire/CCommand.h"
#include "transport/sessions/IRemoteSender.h"

namespace kltest
{

// The session side of a UDP set-up under test: records every command the
// set-up sends over the session and hands each to `forward` when set (for
// instance to the partner's set-up). Any thread.
class RecordingRemoteSender : public klasiolib::IRemoteSender
{
public:
    using Forward = std::function<void(const klhelper::CCommand&)>;

    void SendCmd(const klhelper::CCommand& command, Handler, Handler, std::uint32_t) override
    {
        Forward forward;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sent.push_back(command);
            forward = m_forward;
        }
        if (forward)
        {
            forward(command);
        }
    }
    void SendSharedCmds(const std::vector<klasiolib::SharedCommand>& commands, Handler handler,
                        Handler ack, std::uint32_t type) override
    {
        for (const auto& command : commands)
        {
            SendCmd(*command, handler, ack, type);
        }
    }
    void PostCmd(const klhelper::CCommand& command, Handler handler, Handler ack,
                 std::uint32_t type) override
    {
        SendCmd(command, handler, ack, type);
    }
    void EndSession(std::uint32_t) override {}
    std::uint64_t GetObjectNumber() const override { return 0; }

    void SetForward(Forward forward)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_forward = std::move(forward);
    }
    std::vector<klhelper::CCommand> Sent() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }
    std::size_t Count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent.size();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<klhelper::CCommand> m_sent;
    Forward m_forward;
};

}  // namespace kltest
