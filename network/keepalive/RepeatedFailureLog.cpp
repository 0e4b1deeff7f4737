#include "network/keepalive/RepeatedFailureLog.h"

#include <algorithm>

#include "core/logging/Logging.h"

namespace klnetwork
{
namespace
{
using klhelper::Log;
using klhelper::LogFormat;

// The line with every run of digits as one '#': the same failure of the
// next attempt differs only in its connection's number or a count.
std::wstring WithoutNumbers(int level, const std::wstring& text)
{
    std::wstring key = std::to_wstring(level) + L":";
    bool inNumber = false;
    for (const wchar_t c : text)
    {
        const bool digit = c >= L'0' && c <= L'9';
        if (!digit)
        {
            key += c;
        }
        else if (!inNumber)
        {
            key += L'#';
        }
        inNumber = digit;
    }
    return key;
}
}  // namespace

std::shared_ptr<RepeatedFailureLog> RepeatedFailureLog::Create(std::wstring owner)
{
    return std::shared_ptr<RepeatedFailureLog>(new RepeatedFailureLog(std::move(owner)));
}

RepeatedFailureLog::RepeatedFailureLog(std::wstring owner) : m_owner(std::move(owner)) {}

RepeatedFailureLog::~RepeatedFailureLog()
{
    klhelper::ClearLogLineFilter(this);
}

void RepeatedFailureLog::AttemptStarted()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_attemptRunning = true;
    }
    klhelper::SetLogLineFilter(shared_from_this());
}

bool RepeatedFailureLog::EndAttempt()
{
    klhelper::ClearLogLineFilter(this);
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool running = m_attemptRunning;
    m_attemptRunning = false;
    for (auto& key : m_thisAttempt)
    {
        if (m_seen.size() >= kMaxRemembered)
        {
            break;
        }
        m_seen.insert(key);
    }
    m_thisAttempt.clear();
    return running;
}

void RepeatedFailureLog::AttemptFailed()
{
    if (!EndAttempt())
    {
        // An established connection ended: no attempt failed.
        return;
    }
    int failed = 0;
    int next = 0;
    std::size_t heldBack = 0;
    std::wstring last;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        failed = ++m_failedAttempts;
        if (failed != m_nextReport)
        {
            return;
        }
        m_nextReport += m_reportGap;
        m_reportGap = std::min(2 * m_reportGap, kMaxReportGap);
        next = m_nextReport;
        heldBack = m_heldBack;
        last = m_lastHeldBack;
        m_heldBack = 0;
    }
    // Written with the filter off: this line is the loop's own.
    Log(LogFormat(L"%1%: %2% attempts failed in a row; %3% lines that repeat earlier failures "
                  L"were not written since the last such line (the last: \"%4%\"); the next "
                  L"such line after attempt %5%") %
            m_owner % failed % heldBack % last % next,
        klhelper::LogLevelWarning);
}

void RepeatedFailureLog::Connected()
{
    EndAttempt();
    int failed = 0;
    std::size_t heldBack = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        failed = m_failedAttempts;
        heldBack = m_heldBackInStreak;
        ResetStreak();
    }
    if (failed > 0)
    {
        Log(LogFormat(L"%1%: connected after %2% failed attempts (%3% repeated lines not "
                      L"written)") %
                m_owner % failed % heldBack,
            klhelper::LogLevelInfo);
    }
}

void RepeatedFailureLog::Stopped()
{
    EndAttempt();
    std::lock_guard<std::mutex> lock(m_mutex);
    ResetStreak();
}

int RepeatedFailureLog::FailedAttempts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failedAttempts;
}

void RepeatedFailureLog::ResetStreak()
{
    m_failedAttempts = 0;
    m_nextReport = 2;
    m_reportGap = 2;
    m_seen.clear();
    m_thisAttempt.clear();
    m_heldBack = 0;
    m_heldBackInStreak = 0;
    m_lastHeldBack.clear();
}

bool RepeatedFailureLog::Admit(int level, const std::wstring& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_attemptRunning)
    {
        return true;
    }
    std::wstring key = WithoutNumbers(level, text);
    if (m_seen.count(key) != 0)
    {
        ++m_heldBack;
        ++m_heldBackInStreak;
        m_lastHeldBack = text;
        return false;
    }
    if (m_thisAttempt.size() < kMaxRemembered)
    {
        m_thisAttempt.insert(std::move(key));
    }
    return true;
}

}  // namespace klnetwork
