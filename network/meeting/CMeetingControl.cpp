#include "network/meeting/CMeetingControl.h"

namespace klasiolib
{

bool CMeetingControl::HasEnded() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ended;
}

void CMeetingControl::CloseAllParticipants()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ended = true;
}

CMeetingControl::Figures CMeetingControl::GetFigures() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_figures;
}

void CMeetingControl::SetFigures(const Figures& figures)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_figures = figures;
}

void CMeetingControl::AddParticipantRecord(const klhelper::ByteArrayTuple& record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_participants.push_back(record);
}

std::vector<klhelper::ByteArrayTuple> CMeetingControl::WriteParticipantRecords() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_participants;
}

}  // namespace klasiolib
