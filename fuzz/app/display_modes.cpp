// A partner's list of screen resolutions ("1920x1080x32x60;1024x768x16x60").
// Every listed mode has size 20, the list is sorted by width and then
// height, holds no more modes than its bound, and a malformed number is
// refused with the core's exception.
#include <cstdint>
#include <string>

#include "app/display/MonitorInfo.h"
#include "core/errors/CException.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    const std::wstring text(data, data + size);
    try
    {
        const auto modes = klshared::CMonitorInfo::ParseDisplayModes(text);
        Require(modes != nullptr);
        Require(modes->size() <= klshared::CMonitorInfo::kMaxDisplayModes);
        for (std::size_t i = 0; i < modes->size(); ++i)
        {
            const klshared::_devicemode& mode = (*modes)[i];
            Require(mode.size == 20);
            if (i > 0)
            {
                const klshared::_devicemode& before = (*modes)[i - 1];
                Require(before.width < mode.width ||
                        (before.width == mode.width && before.height <= mode.height));
            }
        }
    }
    catch (const klhelper::CException&)
    {
    }
    return 0;
}
