#pragma once

#include <string>

// Shows the disclaimer of a customised module and asks the user to accept it.
class DisclaimerController
{
public:
    // The headless application cannot ask: it shows the text and answers that
    // the user did not accept it, so a module that requires acceptance does
    // not run unaccepted.
    static bool ShowDisclaimerWithText(const std::wstring& text);
};
