#include "datatransfer/features/DataTransceiverClipboard.h"

#include <algorithm>

#include "datatransfer/transceiver/ParticipantOptionsClipboard.h"

namespace kldatatransceiver
{

void DataTransceiverClipboard::AddRecipient(
    const std::shared_ptr<ParticipantOptionsClipboard>& options,
    const klclientbase::RCAccessControl&)
{
    if (!options)
    {
        return;
    }
    const auto participant = options->GetParticipantIdentifier();
    std::lock_guard<std::mutex> lock(m_recipientMutex);
    if (std::find(m_recipients.begin(), m_recipients.end(), participant) == m_recipients.end())
    {
        m_recipients.push_back(participant);
    }
}

void DataTransceiverClipboard::RemoveRecipient(const klhelper::ParticipantIdentifier& participant)
{
    std::lock_guard<std::mutex> lock(m_recipientMutex);
    m_recipients.erase(std::remove(m_recipients.begin(), m_recipients.end(), participant),
                       m_recipients.end());
}

bool DataTransceiverClipboard::HasRecipient(
    const klhelper::ParticipantIdentifier& participant) const
{
    std::lock_guard<std::mutex> lock(m_recipientMutex);
    return std::find(m_recipients.begin(), m_recipients.end(), participant) != m_recipients.end();
}

}  // namespace kldatatransceiver
