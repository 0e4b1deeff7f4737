#include "gui/mainwindow/CAdHandler.h"

#include "core/logging/Logging.h"

namespace klgui
{

void CAdHandler::OnTrigger(int type, int value)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_triggers.emplace_back(type, value);
    }
    klhelper::Log(klhelper::LogFormat(L"CAdHandler::OnTrigger(): no in-app messages in this "
                                      L"build, trigger %1% (%2%) not evaluated") %
                      type % value,
                  klhelper::LogLevelWarning);
}

}  // namespace klgui
