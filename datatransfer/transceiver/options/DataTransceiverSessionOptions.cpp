#include "datatransfer/transceiver/options/DataTransceiverSessionOptions.h"

#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"

namespace kldatatransceiver
{

klhelper::ParticipantIdentifier DataTransceiverSessionOptions::GetOwnParticipantIdentifier() const
{
    const auto connectParam = m_connectParam.lock();
    if (!connectParam || !connectParam->GetParticipantManager())
    {
        return klhelper::ParticipantIdentifier(0);
    }
    return connectParam->GetParticipantManager()->GetMyParticipantIdentifier();
}

}  // namespace kldatatransceiver
