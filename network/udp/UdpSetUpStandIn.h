#pragma once

#include "transport/udp/UdpConnectionCreatorFrontend.h"

namespace klnetwork
{

// What the two UDP set-up front ends do until their state machines are
// built: Start logs at warning level that the set-up is not available,
// reports failure (2) and then that it finished, once each. Commands and
// Stop do nothing.
//
// Threads: Start from the session's strand; the callbacks run inside it.
class UdpSetUpStandIn : public klasiolib::UdpConnectionCreatorFrontend
{
public:
    void SetUp(std::shared_ptr<klasiolib::RemoteSession> session, bool onOwnInitiative,
               ResultCallback result, FinishedCallback finished) override;
    void Start() override;
    void ProcessCommand(const klhelper::CCommand& command) override;
    void Stop() override;

protected:
    explicit UdpSetUpStandIn(const wchar_t* name) : m_Name(name) {}

private:
    const wchar_t* const m_Name;
    ResultCallback m_Result;
    FinishedCallback m_Finished;
};

}  // namespace klnetwork
