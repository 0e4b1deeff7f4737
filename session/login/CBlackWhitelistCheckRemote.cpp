#include "session/login/CBlackWhitelistCheckRemote.h"

#include <system_error>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "session/login/LoginCommands.h"

CBlackWhitelistCheckRemote::Internal& CBlackWhitelistCheckRemote::Internal::Instance()
{
    static Internal instance;
    return instance;
}

void CBlackWhitelistCheckRemote::Internal::Add(const std::wstring& guid,
                                               std::shared_ptr<ResultHandler> handler,
                                               CancelTimer cancelTimer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending[guid] = Pending{std::move(handler), std::move(cancelTimer)};
}

bool CBlackWhitelistCheckRemote::Internal::IsPending(const std::wstring& guid) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending.count(guid) != 0;
}

void CBlackWhitelistCheckRemote::Internal::ReceivedResponse(const klhelper::BCommand& answer)
{
    const auto guid = answer.GetParamString(klshared::login::listcheck::kParamGuid);
    if (guid.first == 0)
    {
        klhelper::Log(
            L"CBlackWhitelistCheckRemote::Internal::ReceivedResponse: response has no "
            L"guid, ignoring it",
            klhelper::LogLevelError);
        return;
    }
    std::shared_ptr<ResultHandler> handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_pending.find(guid.second);
        if (found == m_pending.end())
        {
            return;
        }
        if (found->second.cancelTimer)
        {
            try
            {
                found->second.cancelTimer();
            }
            catch (const std::system_error& error)
            {
                klhelper::Log(klhelper::LogFormat(L"CBlackWhitelistCheckRemote::CancelTimer: "
                                                  L"cancelling timer threw exception (%1%)") %
                                  error.code().value(),
                              klhelper::LogLevelWarning);
            }
        }
        handler = std::move(found->second.handler);
        m_pending.erase(found);
    }
    if (!handler)
    {
        return;
    }
    const auto verdict = answer.GetParamUChar(klshared::login::listcheck::kParamVerdict);
    if (verdict.first != 0)
    {
        handler->OnResult(verdict.second != 0);
    }
    else
    {
        handler->OnError(kErrorNoResult);
    }
}
