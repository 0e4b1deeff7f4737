#pragma once

#include <string>

namespace klhelper
{

// The user's preferred interface language: the first of the system's
// preferred languages (klplatform::PreferredLanguages) in lower case, "en"
// when the system names none.
std::wstring GetPreferredLanguage();

}  // namespace klhelper
