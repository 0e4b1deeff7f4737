#include "gui/contacts/TwoFactorAuthCallbackWrapper.h"

#include "core/logging/Logging.h"

namespace klgui
{

void TwoFactorAuthDialogOSX::ShowDialog(const TwoFactorAuthCallbackWrapper&)
{
    klhelper::Log(L"TwoFactorAuthDialogOSX::ShowDialog called from within PH or PM",
                  klhelper::LogLevelError);
}

}  // namespace klgui
