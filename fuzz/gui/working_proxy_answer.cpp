// The network side's answer about the working proxy (IPC link): every
// command record of the input goes through the interface's listener with an
// outcome taken from the first byte. The copy must never offer options
// without a host or for type 0, and the same answer twice changes nothing
// the second time.
#include <cstdint>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "gui/mainwindow/dialogs/proxy/WorkingProxy.h"

namespace
{

class SilentListener : public klclientbase::WorkingProxy::Listener
{
public:
    void SendWorkingProxyRequest(ResponseFunction) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool silenced = klfuzz::SilenceLogging();
    (void)silenced;
    if (size == 0)
    {
        return 0;
    }
    const auto result = static_cast<klclientbase::CBCommandCallback::ECallbackResult>(data[0] % 3);
    const auto listener = std::make_shared<SilentListener>();
    const auto handle = std::make_shared<klclientbase::WorkingProxy>(listener);
    klfuzz::ForEachCommandRecord(
        data + 1, size - 1, 8,
        [&](const klhelper::BCommand& answer)
        {
            listener->WorkingProxyResultHandler(answer, result);
            klfuzz::Require(!listener->WorkingProxyResultHandler(answer, result));
            const auto proxy = listener->GetProxy();
            klfuzz::Require(proxy.type != -1);
            if (const auto options = handle->GetProxyOptions())
            {
                klfuzz::Require(!options->host.empty() && proxy.type != 0);
            }
        });
    return 0;
}
