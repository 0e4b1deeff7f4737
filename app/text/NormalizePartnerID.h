#pragma once

#include <string>

// Cleans a partner ID as users paste it: every no-break space (U+00A0)
// becomes a blank and the directional formatting characters (U+202A to
// U+202E, U+206E, U+206F) that copying from right-to-left text brings along
// are removed. In place; any thread.
void NormalizePartnerID(std::wstring& partnerID);
