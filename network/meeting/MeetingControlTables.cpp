// What a meeting control hands on when another one takes its meeting over:
// its tables as they stand, and where its stream IDs stopped.
#include <algorithm>

#include "network/meeting/CMeetingControl.h"
#include "transport/router/meeting/CParticipantRouter.h"
#include "transport/router/meeting/DataStreamRouter.h"

namespace klasiolib
{

void CMeetingControl::ReadTables(const TablesReader& read)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::shared_ptr<CParticipantRouter>> participants;
    participants.reserve(m_participants.size());
    for (const auto& entry : m_participants)
    {
        participants.push_back(entry.second);
    }
    std::vector<RegisteredStream> streams;
    streams.reserve(m_streams.size());
    for (const auto& entry : m_streams)
    {
        streams.push_back(
            RegisteredStream{MakeRegisterStreamCommand(entry.second), entry.second.router});
    }
    read(participants, streams);
}

std::uint32_t CMeetingControl::GetLastStreamID()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_lastStreamID;
}

void CMeetingControl::ContinueStreamIDsAfter(std::uint32_t streamID)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_lastStreamID = std::max(m_lastStreamID, streamID);
}

}  // namespace klasiolib
