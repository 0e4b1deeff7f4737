#pragma once

#include <functional>
#include <string>

namespace klhelper
{

// The localised text of a string ID for the layers below the application,
// which installs its lookup at start-up. Without one (and for an ID without
// text) the ID itself is the text. Any thread.
using StringIdTranslator = std::function<std::wstring(const std::wstring& stringId)>;
void SetStringIdTranslator(StringIdTranslator translator);
std::wstring LocalisedText(const std::wstring& stringId);

}  // namespace klhelper
