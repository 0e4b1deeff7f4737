#pragma once

#include <string>

#include "settings/classes/InteractionDefaultsStorage.h"

namespace klshared
{

// Fills the interaction defaults from a policy's JSON text: "AccessType" 0
// and 2 give fresh records of those modes, any other integer one of mode 1;
// in the custom type the rights are taken when they hold one of their
// listed integers. False, with the record unchanged, when the text is no
// JSON object or has no integer "AccessType".
bool ReadInteractionDefaultsFromJson(const std::wstring& text, InteractionDefaultsStorage& record);

}  // namespace klshared
