#pragma once

namespace klshared
{

// The display parameters of a session. The smallest form that the settings
// converter needs; the session framework owns the record.
struct DisplayParams
{
    int mode = 0;
    int colors = 8;    // bits per pixel
    int quality = 80;  // percent
    bool flag = true;
    bool useHooks = true;
    bool useAero = false;
    bool disableGuiAnimations = false;
    bool useVideoCodec = true;
};

}  // namespace klshared
