#include "media/voip/commands/VoIPVersion.h"

namespace klmultimedia
{

const wchar_t* VoIPVersionText(VoIP_Version version)
{
    switch (version)
    {
        case VoIP_Version_V1:
            return L"V1";
        case VoIP_Version_V3:
            return L"V3";
        default:
            return L"(Unknown)";
    }
}

}  // namespace klmultimedia
