// The interface's changes of the meeting's blacklist as the desktop process
// reads them: a sequence of commands in wire form, each read as a change
// and taken. A change names one window and adds or removes it; taking it
// twice changes nothing the second time.
#include <cstdint>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "ipc/desktop/screen/HiddenWindows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klshared::HiddenWindows hidden;
    klfuzz::ForEachCommandRecord(data, size, 256,
                                 [&](const klhelper::BCommand& command)
                                 {
                                     const auto change =
                                         klshared::HiddenWindows::ReadChange(command);
                                     if (!change)
                                     {
                                         return;
                                     }
                                     hidden.Apply(*change);
                                     klfuzz::Require(!hidden.Apply(*change));
                                 });
    std::uint64_t version = 0;
    hidden.Get(version);
    klfuzz::Require(version == hidden.GetVersion());
    return 0;
}
