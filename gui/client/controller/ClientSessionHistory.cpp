#include "gui/client/controller/ClientSessionHistory.h"

#include <mutex>
#include <utility>

#include "core/logging/Logging.h"

namespace klgui
{
namespace
{

std::mutex g_historyMutex;
ClientSessionHistory::SessionEnded g_sessionEnded;

}  // namespace

void ClientSessionHistory::Install(SessionEnded recorder)
{
    std::lock_guard<std::mutex> lock(g_historyMutex);
    g_sessionEnded = std::move(recorder);
}

void ClientSessionHistory::RecordSessionEnd(
    std::uint32_t partnerID, const std::shared_ptr<klshared::CConnectParam>& connectParam)
{
    SessionEnded recorder;
    {
        std::lock_guard<std::mutex> lock(g_historyMutex);
        recorder = g_sessionEnded;
    }
    if (!recorder)
    {
        klhelper::Log(klhelper::LogFormat(L"ClientSessionHistory: no connection history, the end "
                                          L"of the session with %1% is not kept") %
                          partnerID,
                      klhelper::LogLevelWarning);
        return;
    }
    recorder(partnerID, connectParam);
}

}  // namespace klgui
