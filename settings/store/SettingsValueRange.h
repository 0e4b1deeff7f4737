#pragma once

namespace klhelper
{

class PropertyValue;

// The numbers a numeric setting may hold, both ends included. The one
// check of such a setting: the options window refuses a typed value
// outside it, and a value read from storage outside it is not taken (the
// default applies, with a log line). Plain data; any thread.
struct SettingsValueRange
{
    double minimum;
    double maximum;

    // False for NaN.
    constexpr bool Contains(double number) const { return number >= minimum && number <= maximum; }
};

// Whether `value` is a number (whole, 64-bit, decimal or flag) inside
// `range`; false for every other kind.
bool IsWithinRange(const PropertyValue& value, const SettingsValueRange& range);

}  // namespace klhelper
