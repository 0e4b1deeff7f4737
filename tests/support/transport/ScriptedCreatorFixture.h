#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/wire/CCommand.h"
#include "transport/udp/connection/UdpConnectionCreatorFrontend.h"

namespace kltest
{

// A UDP set-up front end that plays a script instead of punching: Start
// hands over the given connection (active or passive as scripted) and
// reports the scripted result and flag, then finished, once each. Commands
// given to it are recorded, and Stop is counted.
//
// Threads: Start from the session's strand; the callbacks run inside it.
class ScriptedCreator : public klasiolib::UdpConnectionCreatorFrontend
{
public:
    struct Script
    {
        std::int32_t result = 1;
        bool flag = false;
        // None: the set-up made no connection.
        std::shared_ptr<klasiolib::CUdpConnection> connection;
        bool active = true;
        bool partnerSwitched = false;
        // Report finished right after the result.
        bool finish = true;
    };

    explicit ScriptedCreator(Script script) : m_Script(std::move(script)) {}

    void SetUp(std::shared_ptr<klasiolib::RemoteSession> session, bool onOwnInitiative,
               ResultCallback result, FinishedCallback finished) override;
    void Start() override;
    void ProcessCommand(const klhelper::CCommand& command) override;
    void Stop() override { ++stops; }
    bool HasPartnerSwitchedToUdp() const override { return m_Script.partnerSwitched; }
    // Reports finished now, when the script held it back.
    void Finish();

    std::vector<std::uint16_t> CommandTypes() const;
    std::atomic<int> stops{0};
    std::atomic<bool> onOwnInitiative{false};

private:
    const Script m_Script;
    ResultCallback m_Result;
    FinishedCallback m_Finished;
    mutable std::mutex m_Mutex;
    std::vector<std::uint16_t> m_Commands;
};

}  // namespace kltest
