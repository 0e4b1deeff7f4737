#include "session/endpoint/IDataTransceiverManagerGUI.h"

#include <utility>

#include "core/logging/Logging.h"
#include "core/threads/InstalledHook.h"

namespace klgui
{
namespace
{
using DataTransceiverFactoryHook =
    klhelper::InstalledHook<IDataTransceiverManagerGUI, IDataTransceiverManagerGUI::Factory>;
}  // namespace

void IDataTransceiverManagerGUI::SetFactory(Factory factory)
{
    DataTransceiverFactoryHook::Install(std::move(factory));
}

std::shared_ptr<IDataTransceiverManagerGUI> IDataTransceiverManagerGUI::CreateInstalled(
    std::uint32_t role)
{
    const Factory factory = DataTransceiverFactoryHook::Get();
    if (!factory)
    {
        klhelper::Log(
            L"IDataTransceiverManagerGUI: no data transceiver can be made here, the "
            L"session has no file transfer",
            klhelper::LogLevelWarning);
        return nullptr;
    }
    return factory(role);
}

}  // namespace klgui
