#include "gui/server/remotesupport/CSendFileModule_Base.h"

#include "core/logging/Logging.h"

namespace klremotesupport
{

void CSendFileModule_Base::SetReceiver(std::weak_ptr<ISendFileModuleUIReceiver> receiver)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_receiver = std::move(receiver);
}

std::shared_ptr<ISendFileModuleUIReceiver> CSendFileModule_Base::GetReceiver() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_receiver.lock();
}

void CSendFileModule_Base::Abort()
{
    // A module without a transfer of its own cannot abort one.
    klhelper::Log(L"CSendFileModule_Base::Abort: this module runs no transfer to abort",
                  klhelper::LogLevelWarning);
}

}  // namespace klremotesupport
