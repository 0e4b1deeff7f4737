#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/wire/BCommand.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace kltest
{

// An IPC endpoint for the session layer's tests. It records every sent
// command with its mask, callback and time-out; tests answer, time out or
// cancel the pending callbacks, and feed commands of the network side into
// a dispatch function as the link's receive thread would. Commands whose
// mask holds the own process type go to the local handler (the same
// process's own delivery), the rest stay recorded. Any thread.
class FakeIpcEndpoint : public klshared::ISettingsIpcEndpoint
{
public:
    // The command as handed over; the link's stamps (255 command ID, 243
    // own type) only go to the local handler.
    struct Sent
    {
        klhelper::BCommand command;
        std::uint32_t id = 0;
        std::uint32_t mask = 0;
        bool withCallback = false;
        std::uint32_t timeoutSeconds = 0;

        // The command with the ID the link gave it.
        klhelper::BCommand Stamped() const
        {
            klhelper::BCommand stamped(command);
            stamped.AddParamUInt(klhelper::BCommand::kParamCommandId, id);
            return stamped;
        }
    };
    using Handler = std::function<void(const klhelper::BCommand&)>;

    FakeIpcEndpoint(std::uint32_t ownType, std::uint32_t peerTypes)
        : m_ownType(ownType), m_peerTypes(peerTypes)
    {
    }

    std::uint32_t GetOwnProcessType() const override { return m_ownType; }
    std::uint32_t GetConnectedPeerTypes() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_peerTypes;
    }
    void SetConnectedPeerTypes(std::uint32_t types)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_peerTypes = types;
    }

    void SendCommand(const klhelper::BCommand& command, std::uint32_t mask) override
    {
        Record(command, mask, nullptr, 0);
    }

    std::uint32_t SendCommandWithResponse(const klhelper::BCommand& command, std::uint32_t mask,
                                          ResponseCallback callback,
                                          std::uint32_t timeoutSeconds) override
    {
        return Record(command, mask, std::move(callback), timeoutSeconds);
    }

    // Where locally addressed commands go (for instance a fake interface).
    void SetLocalHandler(Handler handler)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_localHandler = std::move(handler);
    }

    // Where the network side's commands go, as the link's receive thread
    // hands them on (the endpoint's class dispatch).
    using Dispatch = std::function<void(const std::shared_ptr<klhelper::BCommand>&)>;
    void SetDispatch(Dispatch dispatch)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dispatch = std::move(dispatch);
    }
    // A command of the network side arrives; true when a dispatch took it.
    bool Feed(const std::shared_ptr<klhelper::BCommand>& command)
    {
        Dispatch dispatch;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            dispatch = m_dispatch;
        }
        if (!dispatch)
        {
            return false;
        }
        dispatch(command);
        return true;
    }

    std::vector<Sent> TakeSent()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_sent, {});
    }
    std::size_t PendingCallbacks() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pending.size();
    }

    // Delivers an answer to the callback whose command ID the answer's
    // parameter 250 names; false when none waits.
    bool Answer(const klhelper::BCommand& answer)
    {
        const auto id = answer.GetParamUInt(klhelper::BCommand::kParamRequestId);
        ResponseCallback callback = Take(id.second);
        if (!callback)
        {
            return false;
        }
        callback(answer, ResponseAnswered);
        return true;
    }
    bool TimeOut(std::uint32_t commandID) { return End(commandID, ResponseTimedOut); }
    // Cancels every callback registered under a mask that holds one of
    // `peerTypes`, as the link does when those peers disconnect.
    void CancelFor(std::uint32_t peerTypes)
    {
        std::vector<ResponseCallback> cancelled;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto entry = m_pending.begin(); entry != m_pending.end();)
            {
                if ((entry->second.first & peerTypes) != 0)
                {
                    cancelled.push_back(std::move(entry->second.second));
                    entry = m_pending.erase(entry);
                }
                else
                {
                    ++entry;
                }
            }
        }
        for (ResponseCallback& callback : cancelled)
        {
            callback(klhelper::BCommand(), ResponseCancelled);
        }
    }

private:
    std::uint32_t Record(const klhelper::BCommand& sent, std::uint32_t mask,
                         ResponseCallback callback, std::uint32_t timeoutSeconds)
    {
        klhelper::BCommand command(sent);
        std::uint32_t id = command.GetParamUInt(klhelper::BCommand::kParamCommandId).second;
        if (id == 0)
        {
            id = klhelper::BCommand::NewCommandID();
            command.AddParamUInt(klhelper::BCommand::kParamCommandId, id);
        }
        const std::uint8_t ownType = static_cast<std::uint8_t>(m_ownType);
        command.AddParam(243, &ownType, 1);
        Handler local;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sent.push_back(Sent{sent, id, mask, static_cast<bool>(callback), timeoutSeconds});
            if (callback)
            {
                m_pending[id] = {mask, std::move(callback)};
            }
            if ((mask & m_ownType) != 0)
            {
                local = m_localHandler;
            }
        }
        if (local)
        {
            local(command);
        }
        return id;
    }

    ResponseCallback Take(std::uint32_t id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_pending.find(id);
        if (found == m_pending.end())
        {
            return nullptr;
        }
        ResponseCallback callback = std::move(found->second.second);
        m_pending.erase(found);
        return callback;
    }

    bool End(std::uint32_t id, ResponseResult result)
    {
        ResponseCallback callback = Take(id);
        if (!callback)
        {
            return false;
        }
        callback(klhelper::BCommand(), result);
        return true;
    }

    const std::uint32_t m_ownType;
    mutable std::mutex m_mutex;
    std::uint32_t m_peerTypes;
    Handler m_localHandler;
    Dispatch m_dispatch;
    std::vector<Sent> m_sent;
    std::map<std::uint32_t, std::pair<std::uint32_t, ResponseCallback>> m_pending;
};

// Installs an endpoint as the process-wide one for a scope.
class ScopedSessionEndpoint
{
public:
    explicit ScopedSessionEndpoint(std::shared_ptr<klshared::ISettingsIpcEndpoint> endpoint)
    {
        klshared::SetSettingsIpcEndpoint(std::move(endpoint));
    }
    ~ScopedSessionEndpoint() { klshared::SetSettingsIpcEndpoint(nullptr); }
    ScopedSessionEndpoint(const ScopedSessionEndpoint&) = delete;
    ScopedSessionEndpoint& operator=(const ScopedSessionEndpoint&) = delete;
};

// What in `sent` went out with the given type and class (parameter 254).
inline std::vector<FakeIpcEndpoint::Sent> SentOf(const std::vector<FakeIpcEndpoint::Sent>& sent,
                                                 std::uint8_t type, std::uint8_t commandClass)
{
    std::vector<FakeIpcEndpoint::Sent> found;
    for (const auto& one : sent)
    {
        if (one.command.GetCommandType() == type &&
            one.command.GetParamUChar(254).second == commandClass)
        {
            found.push_back(one);
        }
    }
    return found;
}

}  // namespace kltest
