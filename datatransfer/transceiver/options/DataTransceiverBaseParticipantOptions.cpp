#include "datatransfer/transceiver/options/DataTransceiverBaseParticipantOptions.h"

#include "datatransfer/transceiver/options/DataTransceiverSessionOptions.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"

namespace kldatatransceiver
{
namespace
{
// Name and role, as the participant lists show them.
constexpr std::uint32_t kDisplayNameFlags = 60;
}  // namespace

DataTransceiverBaseParticipantOptions::DataTransceiverBaseParticipantOptions(
    std::uint8_t type, const std::shared_ptr<DataTransceiverSessionOptions>& sessionOptions)
    : m_type(type), m_sessionOptions(sessionOptions)
{
}

std::wstring DataTransceiverBaseParticipantOptions::GetParticipantDisplayName() const
{
    const auto connectParam = GetConnectParam().lock();
    if (!connectParam || !connectParam->GetParticipantManager())
    {
        return std::wstring();
    }
    return connectParam->GetParticipantManager()->GetParticipantDisplayName(m_participant,
                                                                            kDisplayNameFlags);
}

std::uint32_t DataTransceiverBaseParticipantOptions::GetSessionRole() const
{
    return m_sessionOptions ? m_sessionOptions->GetRole() : 0;
}

klhelper::ParticipantIdentifier DataTransceiverBaseParticipantOptions::GetOwnParticipantIdentifier()
    const
{
    return m_sessionOptions ? m_sessionOptions->GetOwnParticipantIdentifier()
                            : klhelper::ParticipantIdentifier(0);
}

std::shared_ptr<klshared::CPseudoSocket> DataTransceiverBaseParticipantOptions::GetPseudoSocket()
    const
{
    return m_sessionOptions ? m_sessionOptions->GetPseudoSocket() : nullptr;
}

std::weak_ptr<klshared::CConnectParam> DataTransceiverBaseParticipantOptions::GetConnectParam()
    const
{
    return m_sessionOptions ? m_sessionOptions->GetConnectParam()
                            : std::weak_ptr<klshared::CConnectParam>();
}

bool DataTransceiverBaseParticipantOptions::IsDumpClipboardFormats() const
{
    return m_sessionOptions && (m_sessionOptions->GetDumpClipboardFormats() & 0xFF) != 0;
}

}  // namespace kldatatransceiver
