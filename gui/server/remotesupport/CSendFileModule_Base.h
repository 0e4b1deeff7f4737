#pragma once

#include <memory>
#include <mutex>

#include "gui/server/remotesupport/ISendFileModuleUIReceiver.h"
#include "gui/server/remotesupport/RSModule.h"

namespace klremotesupport
{

// The send-file module of a remote-support session as the interface sees
// it: it takes the receiver of its questions and reports (held weakly) and
// can be asked to abort the running transfer. The transfer itself belongs
// to the module's own implementation, which derives from this class.
//
// Threads: any; the receiver is guarded by a mutex.
class CSendFileModule_Base : public RSModule
{
public:
    RSModuleType GetModuleType() const override { return RSModuleType::SendFile; }

    void SetReceiver(std::weak_ptr<ISendFileModuleUIReceiver> receiver);
    std::shared_ptr<ISendFileModuleUIReceiver> GetReceiver() const;

    // Asks the module to abort the running transfer; returns at once.
    virtual void Abort();

private:
    mutable std::mutex m_mutex;
    std::weak_ptr<ISendFileModuleUIReceiver> m_receiver;
};

}  // namespace klremotesupport
