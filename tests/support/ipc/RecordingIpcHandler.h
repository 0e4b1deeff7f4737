/*
 * Stores a copy of each command it is handed and lets a test-supplied function decide the reply,
 * with one mutex guarding the list that the readers copy out.
 */
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/wire/BCommand.h"
#include "ipc/dispatch/IpcCommandHandlerBase.h"

namespace kltest
{

// A link command handler for tests: wants what it is given, answers what its
// function answers (false without one) and keeps what it received. Any thread.
class RecordingIpcHandler : public klinterprocessbase::IpcCommandHandlerBase
{
public:
    using Answer = std::function<bool(const klhelper::BCommand&)>;

    explicit RecordingIpcHandler(klinterprocessbase::CommandMap commands, Answer answer = nullptr)
        : m_commands(std::move(commands)), m_answer(std::move(answer))
    {
    }

    // Records first and answers after releasing the lock, so the answer function may itself call
    // Received or ReceivedTypes without deadlock. It may run on several threads at once.
    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.push_back(*command);
        }
        return m_answer ? m_answer(*command) : false;
    }
    void GetCommands(klinterprocessbase::CommandMap& commands) override { commands = m_commands; }

    std::vector<klhelper::BCommand> Received() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    // Takes no lock of its own: Received locks m_mutex, which is not recursive, and returns a copy
    // to walk.
    std::vector<int> ReceivedTypes() const
    {
        std::vector<int> types;
        for (const auto& command : Received())
        {
            types.push_back(command.GetCommandType());
        }
        return types;
    }

private:
    const klinterprocessbase::CommandMap m_commands;
    const Answer m_answer;
    mutable std::mutex m_mutex;
    std::vector<klhelper::BCommand> m_received;
};

}  // namespace kltest
