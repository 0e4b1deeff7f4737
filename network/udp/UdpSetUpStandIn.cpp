#include "network/udp/UdpSetUpStandIn.h"

#include "core/logging/Logging.h"
#include "transport/udp/UdpConnectionCreatorBackend.h"

namespace klnetwork
{

void UdpSetUpStandIn::SetUp(std::shared_ptr<klasiolib::RemoteSession> /*session*/,
                            bool /*onOwnInitiative*/, ResultCallback result,
                            FinishedCallback finished)
{
    m_Result = std::move(result);
    m_Finished = std::move(finished);
}

void UdpSetUpStandIn::Start()
{
    klhelper::Log(std::wstring(m_Name) + L"::Start(): the UDP set-up is not available",
                  klhelper::LogLevelWarning);
    ResultCallback result = std::move(m_Result);
    FinishedCallback finished = std::move(m_Finished);
    m_Result = nullptr;
    m_Finished = nullptr;
    if (result)
    {
        result(klasiolib::UdpConnectionCreatorBackend::ResultFailure, false);
    }
    if (finished)
    {
        finished();
    }
}

void UdpSetUpStandIn::ProcessCommand(const klhelper::CCommand& /*command*/) {}

void UdpSetUpStandIn::Stop() {}

}  // namespace klnetwork
