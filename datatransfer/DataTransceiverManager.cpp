#include "datatransfer/DataTransceiverManager.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"

namespace kldatatransceiver
{

DataTransceiverManager::DataTransceiverManager(int side) : m_side(side) {}

void DataTransceiverManager::ProcessCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (!command)
    {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_commands;
    }
    klhelper::Log(klhelper::LogFormat(L"DataTransceiverManager: file transfers are not available "
                                      L"in this build, command %1% not carried out") %
                      static_cast<int>(command->GetCommandType()),
                  klhelper::LogLevelWarning);
}

void DataTransceiverManager::ForwardLegacyFileTransferCommand(
    const std::shared_ptr<klhelper::BCommand>& command, int side)
{
    if (!command)
    {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_commands;
    }
    klhelper::Log(klhelper::LogFormat(L"DataTransceiverManager: the classic file transfer is not "
                                      L"available in this build, command %1% from side %2% not "
                                      L"carried out") %
                      static_cast<int>(command->GetCommandType()) % side,
                  klhelper::LogLevelWarning);
}

void DataTransceiverManager::SetParticipantAccessControl(
    const klhelper::ParticipantIdentifier& participant, const klclientbase::RCAccessControl& access)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_access[participant] = access;
}

void DataTransceiverManager::SetFeatureEnabled(const klhelper::ParticipantIdentifier& participant,
                                               int feature, bool enabled,
                                               const klclientbase::RCAccessControl& access)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_access[participant] = access;
    m_features[{participant, feature}] = enabled;
}

bool DataTransceiverManager::IsFeatureEnabled(const klhelper::ParticipantIdentifier& participant,
                                              int feature) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_features.find({participant, feature});
    return found != m_features.end() && found->second;
}

bool DataTransceiverManager::HasAccessControl(
    const klhelper::ParticipantIdentifier& participant) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_access.count(participant) != 0;
}

klclientbase::RCAccessControl DataTransceiverManager::GetAccessControl(
    const klhelper::ParticipantIdentifier& participant) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_access.find(participant);
    return found == m_access.end()
               ? klclientbase::RCAccessControl(klclientbase::RCAccessControl::kDenyAllProfile)
               : found->second;
}

bool DataTransceiverManager::IsFileTransferRunning() const
{
    // No transfer ever starts in the stand-in.
    return false;
}

void DataTransceiverManager::StopFileTransfers()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
}

bool DataTransceiverManager::IsStopped() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopped;
}

std::size_t DataTransceiverManager::GetHandledCommandCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

}  // namespace kldatatransceiver
