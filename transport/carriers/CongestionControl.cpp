#include "transport/carriers/CongestionControl.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "transport/base/TransportClock.h"
#include "transport/sessions/RemoteSession.h"

namespace klasiolib
{
namespace
{
// Warn about a long backlog (20 times the upper threshold) at most once a second.
constexpr std::uint32_t kBacklogWarningFactor = 20;
constexpr std::uint64_t kWarningIntervalMs = 1000;
constexpr std::uint8_t kNoticeType = 1;
constexpr std::uint8_t kNoticeClass = 9;

void AddU32(klhelper::BCommand& command, std::uint8_t parameter, std::uint32_t value)
{
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    command.AddParam(parameter, bytes, 4);
}
}  // namespace

CongestionControl::CongestionControl(std::uint32_t upperThreshold, std::uint32_t lowerThreshold)
    : m_upperThreshold(upperThreshold), m_lowerThreshold(lowerThreshold)
{
}

void CongestionControl::SetSession(const std::shared_ptr<RemoteSession>& session)
{
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    m_session = session;
}

std::uint32_t CongestionControl::ClientID() const
{
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    const auto session = m_session.lock();
    return session ? session->GetClientID() : 0;
}

void CongestionControl::BytesToSend(std::uint32_t count)
{
    m_outstanding += count;
    const std::uint64_t now = TransportClock::NowMilliseconds();
    if (m_outstanding > kBacklogWarningFactor * m_upperThreshold &&
        now - m_lastWarningMs > kWarningIntervalMs)
    {
        m_lastWarningMs = now;
        klhelper::Log(klhelper::LogFormat(L"CongestionControl::BytesToSend(): ClientID=%1% "
                                          L"OutstandingBytesToSend=%2%") %
                          ClientID() % m_outstanding,
                      klhelper::LogLevelWarning);
    }
    Evaluate();
}

void CongestionControl::BytesWereSent(std::uint32_t count)
{
    if (count > m_outstanding)
    {
        klhelper::Log(klhelper::LogFormat(L"CongestionControl::BytesWereSent(): ClientID=%1% "
                                          L"NumBytes=%2% OutstandingBytesToSend=%3%") %
                          ClientID() % count % m_outstanding,
                      klhelper::LogLevelError);
        m_outstanding = 0;
    }
    else
    {
        m_outstanding -= count;
    }
    Evaluate();
}

void CongestionControl::Evaluate()
{
    if (!m_congested && m_outstanding > m_upperThreshold)
    {
        m_congested = true;
        SendState(1);
    }
    else if (m_congested && m_outstanding < m_lowerThreshold)
    {
        m_congested = false;
        SendState(2);
    }
}

void CongestionControl::SendState(std::uint32_t state)
{
    std::shared_ptr<RemoteSession> session;
    {
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        session = m_session.lock();
    }
    if (!session)
    {
        return;
    }
    klhelper::BCommand notice(kNoticeType, kNoticeClass, nullptr);
    AddU32(notice, 100, state);
    AddU32(notice, 101, m_outstanding);
    AddU32(notice, 102, session->GetClientID());
    const klhelper::ByteArrayTuple bytes = notice.Serialize();
    // Posted, not dispatched: the carrier is in the middle of its send path.
    session->PostCmd(
        klhelper::CCommand(klhelper::CMD_CONGESTION_CONTROL, bytes.Data(), bytes.Length()), nullptr,
        nullptr, CarrierSelector_CurrentCarrierForCommand);
}

}  // namespace klasiolib
