/*
 * Gives a default-constructed tAccountProperties its own AccountOptions object, so options starts
 * non-null.
 */
#include "gui/contacts/BuddyTypes.h"

#include "gui/contacts/AccountOptions.h"

namespace klbuddytypes
{

tAccountProperties::tAccountProperties() : options(std::make_shared<AccountOptions>()) {}

}  // namespace klbuddytypes
