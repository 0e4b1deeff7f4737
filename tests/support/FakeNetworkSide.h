#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "session/channel/CPseudoSocket.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace kltest
{

// The network side and the interface of a login test in one endpoint: it
// answers connect commands (type 2, class 2) by a script, carries session
// commands (class 4) from a session's pseudo socket to its paired session's
// socket, as the network sessions between two machines would, records the
// rest, and answers the interface's questions (requests to mask 2) by a
// second script. Any thread; the scripts run on the sending thread.
class FakeNetworkSide : public klshared::ISettingsIpcEndpoint
{
public:
    struct ConnectAnswer
    {
        enum Kind
        {
            Answer,
            TimeOut,
            Cancel
        } kind = Answer;
        std::wstring result = L"Success";
        // The session the partner's side of the connection gets; 0 makes
        // one up.
        std::uint32_t partnerSessionID = 0;
    };
    using ConnectScript = std::function<ConnectAnswer(const klhelper::BCommand& connect)>;
    // An answer for a question to the interface; nothing answers
    // "cancelled".
    using InterfaceScript =
        std::function<bool(const klhelper::BCommand& question, klhelper::BCommand& answer)>;

    std::uint32_t GetOwnProcessType() const override { return 2; }
    std::uint32_t GetConnectedPeerTypes() const override { return 1 | 2; }

    void SetConnectScript(ConnectScript script)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connect = std::move(script);
    }
    void SetInterfaceScript(InterfaceScript script)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_interface = std::move(script);
    }
    // Runs when a connect succeeded and the two sessions are paired, before
    // the connecting side hears of it (the network side's session start of
    // the partner).
    void SetSessionBuilt(std::function<void(std::uint32_t partnerSessionID)> built)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_built = std::move(built);
    }
    // Block records by partner ID and, apart from them, by partner address
    // (parameter 7), kept as the network side keeps them.
    struct BlockRecord
    {
        std::uint32_t blockedUntil = 0;
        std::uint32_t blockCount = 0;
        std::uint32_t failedAttempts = 0;
    };
    void SetBlockFetchAnswered(bool answered)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answerBlockFetch = answered;
    }
    std::map<std::uint32_t, BlockRecord> BlockTable() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_blocks;
    }
    std::map<std::uint32_t, BlockRecord> AddressBlockTable() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_addressBlocks;
    }
    std::size_t BlockWriteBacks() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_blockWriteBacks;
    }

    void Pair(std::uint32_t first, std::uint32_t second)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pairs[first] = second;
        m_pairs[second] = first;
    }
    std::uint32_t PartnerOf(std::uint32_t sessionID) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_pairs.find(sessionID);
        return found == m_pairs.end() ? 0 : found->second;
    }

    void SendCommand(const klhelper::BCommand& command, std::uint32_t mask) override
    {
        if (Carry(command))
        {
            return;
        }
        if (command.GetCommandType() == 46 && IsClass(command, 1))
        {
            WriteBack(command);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_recorded.push_back({command, mask});
        m_changed.notify_all();
    }

    std::uint32_t SendCommandWithResponse(const klhelper::BCommand& command, std::uint32_t mask,
                                          ResponseCallback callback, std::uint32_t) override
    {
        const std::uint32_t id = klhelper::BCommand::NewCommandID();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_recorded.push_back({command, mask});
            m_changed.notify_all();
        }
        if (command.GetCommandType() == 2 && IsClass(command, 2))
        {
            AnswerConnect(command, callback);
            return id;
        }
        if (command.GetCommandType() == 46 && IsClass(command, 1))
        {
            AnswerBlockFetch(command, callback);
            return id;
        }
        InterfaceScript script;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            script = m_interface;
        }
        klhelper::BCommand answer;
        if (script && script(command, answer))
        {
            callback(answer, ResponseAnswered);
        }
        else
        {
            callback(klhelper::BCommand(), ResponseCancelled);
        }
        return id;
    }

    struct Recorded
    {
        klhelper::BCommand command;
        std::uint32_t mask;
    };
    std::vector<Recorded> Recorded_() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_recorded;
    }
    // The recorded commands of a type and class.
    std::vector<klhelper::BCommand> Of(std::uint8_t type, std::uint8_t commandClass) const
    {
        std::vector<klhelper::BCommand> found;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Recorded& recorded : m_recorded)
        {
            if (recorded.command.GetCommandType() == type &&
                IsClass(recorded.command, commandClass))
            {
                found.push_back(recorded.command);
            }
        }
        return found;
    }
    // The text identifiers of the recorded statuses with their modes.
    std::vector<std::pair<std::wstring, std::uint32_t>> Statuses() const
    {
        std::vector<std::pair<std::wstring, std::uint32_t>> statuses;
        for (const klhelper::BCommand& status : Of(7, 1))
        {
            statuses.emplace_back(status.GetParamString(1).second, status.GetParamUInt(2).second);
        }
        return statuses;
    }
    bool HasStatus(const std::wstring& textId, std::uint32_t mode) const
    {
        for (const auto& status : Statuses())
        {
            if (status.first == textId && status.second == mode)
            {
                return true;
            }
        }
        return false;
    }

private:
    static bool IsClass(const klhelper::BCommand& command, std::uint8_t commandClass)
    {
        return command.GetParamUChar(klhelper::BCommand::kParamCommandClass) ==
               std::make_pair(1u, commandClass);
    }

    // A session command of a paired session goes to the partner's socket,
    // without the stamps of the sending socket.
    bool Carry(const klhelper::BCommand& command)
    {
        if (!IsClass(command, 4))
        {
            return false;
        }
        const std::uint32_t target = PartnerOf(command.GetParamUInt(252).second);
        if (target == 0)
        {
            return false;
        }
        auto carried = std::make_shared<klhelper::BCommand>(command);
        carried->RemoveParam(252);
        carried->RemoveParam(251);
        if (const auto socket = klshared::CPseudoSocket::Find(target))
        {
            socket->Deliver(carried);
        }
        return true;
    }

    std::map<std::uint32_t, BlockRecord>& TableOf(const klhelper::BCommand& command)
    {
        return command.GetParamBool(7).second ? m_addressBlocks : m_blocks;
    }

    void AnswerBlockFetch(const klhelper::BCommand& fetch, const ResponseCallback& callback)
    {
        klhelper::BCommand answer(46, 1, nullptr);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_answerBlockFetch)
            {
                answer = klhelper::BCommand();
            }
            else
            {
                const std::uint32_t key = fetch.GetParamUInt(1).second;
                auto& table = TableOf(fetch);
                const BlockRecord record = table.count(key) ? table[key] : BlockRecord{};
                answer.AddParamUInt(1, key);
                answer.AddParamUInt(2, record.blockedUntil);
                answer.AddParamUInt(3, record.blockCount);
                answer.AddParamUInt(6, record.failedAttempts);
            }
        }
        if (answer.GetCommandType() == 0)
        {
            // The link's time-out of the unanswered fetch.
            callback(klhelper::BCommand(), ResponseTimedOut);
            return;
        }
        callback(answer, ResponseAnswered);
    }

    // The network side's table: removal, insertion of an unknown key, or
    // the increases added and the failures replaced.
    void WriteBack(const klhelper::BCommand& command)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_blockWriteBacks;
        const std::uint32_t key = command.GetParamUInt(1).second;
        auto& table = TableOf(command);
        if (command.GetParamBool(5).second)
        {
            table.erase(key);
            return;
        }
        BlockRecord& record = table[key];
        record.blockedUntil += command.GetParamUInt(2).second;
        record.blockCount += command.GetParamUInt(3).second;
        record.failedAttempts = command.GetParamUInt(6).second;
    }

    void AnswerConnect(const klhelper::BCommand& connect, const ResponseCallback& callback)
    {
        ConnectScript script;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            script = m_connect;
        }
        const ConnectAnswer scripted = script ? script(connect) : ConnectAnswer{};
        if (scripted.kind != ConnectAnswer::Answer)
        {
            callback(klhelper::BCommand(), scripted.kind == ConnectAnswer::TimeOut
                                               ? ResponseTimedOut
                                               : ResponseCancelled);
            return;
        }
        const std::uint32_t sessionID = connect.GetParamUInt(252).second;
        if (scripted.result == L"Success")
        {
            const std::uint32_t partner =
                scripted.partnerSessionID != 0 ? scripted.partnerSessionID : sessionID ^ 0x5A5A5A5A;
            Pair(sessionID, partner);
            std::function<void(std::uint32_t)> built;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                built = m_built;
            }
            if (built)
            {
                built(partner);
            }
        }
        klhelper::BCommand answer(2, 2, nullptr);
        answer.AddParam(8, scripted.result);
        answer.AddParamUInt(36, 777);
        callback(answer, ResponseAnswered);
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    ConnectScript m_connect;
    InterfaceScript m_interface;
    std::map<std::uint32_t, std::uint32_t> m_pairs;
    std::function<void(std::uint32_t)> m_built;
    std::map<std::uint32_t, BlockRecord> m_blocks;
    std::map<std::uint32_t, BlockRecord> m_addressBlocks;
    bool m_answerBlockFetch = true;
    std::size_t m_blockWriteBacks = 0;
    std::vector<Recorded> m_recorded;
};

}  // namespace kltest
