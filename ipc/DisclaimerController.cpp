#include "ipc/DisclaimerController.h"

#include "core/Logging.h"
#include "core/TextConversion.h"
#include "platform/WindowPrinter.h"

bool DisclaimerController::ShowDisclaimerWithText(const std::wstring& text)
{
    klplatform::PrintWindowState("Disclaimer", {{"Text", klhelper::WStringToUtf8(text)}});
    klhelper::Log(L"DisclaimerController: the disclaimer cannot be accepted here",
                  klhelper::LogLevelWarning);
    return false;
}
