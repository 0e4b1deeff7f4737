#include "tests/support/transport/ScriptedCreatorFixture.h"

#include "transport/udp/connection/CUdpConnection.h"
#include "transport/udp/connection/EmergingUdpConnection.h"

namespace kltest
{

void ScriptedCreator::SetUp(std::shared_ptr<klasiolib::RemoteSession> /*session*/,
                            bool ownInitiative, ResultCallback result, FinishedCallback finished)
{
    onOwnInitiative = ownInitiative;
    m_Result = std::move(result);
    m_Finished = std::move(finished);
}

void ScriptedCreator::Start()
{
    if (m_Script.connection)
    {
        auto emerging =
            std::make_shared<klasiolib::EmergingUdpConnection>(m_Script.connection, nullptr);
        emerging->SetActive(m_Script.active);
        SetMachine(nullptr, emerging);
    }
    ResultCallback result = std::move(m_Result);
    m_Result = nullptr;
    if (result)
    {
        result(m_Script.result, m_Script.flag);
    }
    if (m_Script.finish)
    {
        Finish();
    }
}

void ScriptedCreator::Finish()
{
    FinishedCallback finished = std::move(m_Finished);
    m_Finished = nullptr;
    if (finished)
    {
        finished();
    }
}

void ScriptedCreator::ProcessCommand(const klhelper::CCommand& command)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Commands.push_back(command.GetCommandType());
}

std::vector<std::uint16_t> ScriptedCreator::CommandTypes() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Commands;
}

}  // namespace kltest
