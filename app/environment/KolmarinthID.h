#pragma once

#include <string>

// Partner IDs in the interface's texts.
class KolmarinthID
{
public:
    // The ID in a typed or pasted text (see IDValueFromText); -1 without one.
    static int KolmarinthIDValueWithString(const std::string& text);
    // That value in decimal digits without grouping, "-1" without one.
    static std::string KolmarinthIDStringWithString(const std::string& text);
    static int UndefinedKolmarinthID() { return -1; }
    static bool IsKolmarinthIDValid(const std::string& text);
};
