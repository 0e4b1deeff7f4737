#include "core/text/SessionTypeName.h"

namespace klclientbase
{

std::wstring GetSessionTypeName(int connectionMode, bool flag)
{
    switch (connectionMode)
    {
        case 1:
        case 10:
            return flag ? L"RemoteControl" : L"RemoteSupport";
        case 5:
            return L"Filetransfer";
        case 6:
            return L"VPN";
        case 7:
            return flag ? L"" : L"SessionPlayer";
        case 9:
            return L"Meeting";
        default:
            return L"Unknown";
    }
}

}  // namespace klclientbase
