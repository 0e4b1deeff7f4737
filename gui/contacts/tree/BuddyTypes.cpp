#include "gui/contacts/tree/BuddyTypes.h"

#include "gui/contacts/account/AccountOptions.h"

namespace klbuddytypes
{

tAccountProperties::tAccountProperties() : options(std::make_shared<AccountOptions>()) {}

}  // namespace klbuddytypes
