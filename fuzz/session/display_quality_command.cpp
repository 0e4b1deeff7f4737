// The partner's display-parameter command and the connection information:
// any parsed command reads into a quality record without failing, and the
// information form written from what was read reads back equal.
#include <cstdint>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "settings/records/TQualitySettingsStruct.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klhelper::BCommand command;
    command.Parse(data, static_cast<std::int32_t>(size));

    klshared::TQualitySettingsStruct display;
    display.ReadFromDisplayCommand(command);
    klshared::TQualitySettingsStruct info;
    info.ReadFromInfoCommand(command);
    for (const klshared::TQualitySettingsStruct& read : {display, info})
    {
        klhelper::BCommand written(7);
        read.WriteToInfoCommand(written);
        klshared::TQualitySettingsStruct again;
        again.ReadFromInfoCommand(written);
        klfuzz::Require(again == read);
    }
    return 0;
}
