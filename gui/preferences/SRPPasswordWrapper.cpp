#include "gui/preferences/SRPPasswordWrapper.h"

#include "core/logging/Logging.h"

bool SRPPasswordWrapper::StoreSRPPassword(const std::wstring&, const std::wstring& key)
{
    klhelper::Log(klhelper::LogFormat(L"SRPPasswordWrapper: %1% not stored") % key,
                  klhelper::LogLevelError);
    return false;
}
