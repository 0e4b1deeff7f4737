#pragma once

#include <string>

#include "program/KLAppDelegate.h"

// The base of the parties that ask the user before the application quits:
// they implement NeedsConfirmation and AskForConfirmation, the latter through
// the one question below, and are registered with the application delegate
// (this program registers none). Main thread.
class ShutdownConfirmationBaseHandler : public IShutdownConfirmationHandler
{
protected:
    // A modal box of the texts of the two string ids with the two buttons of
    // the given title types and a cancel button; true when the user chose
    // the default (first) button.
    bool ShowConfirmationMessageBox(const std::wstring& titleId, const std::wstring& messageId,
                                    int defaultButtonTitleType, int alternateButtonTitleType);
};
