#pragma once

#include <string>

namespace klgui
{

// A failure reported to a caller of the interface's facades: the facade's
// error domain and code, the title for the user and the text that tells the
// user what happened. Plain value.
struct InterfaceError
{
    std::string domain;
    int code = 0;
    std::wstring description;
    std::wstring recoverySuggestion;
};

}  // namespace klgui
