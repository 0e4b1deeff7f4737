#include "ipc/DisclaimerController.h"

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "platform/application/WindowPrinter.h"

bool DisclaimerController::ShowDisclaimerWithText(const std::wstring& text)
{
    klplatform::PrintWindowState("Disclaimer", {{"Text", klhelper::WStringToUtf8(text)}});
    klhelper::Log(L"DisclaimerController: the disclaimer cannot be accepted here",
                  klhelper::LogLevelWarning);
    return false;
}
