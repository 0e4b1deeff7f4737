#include <stdlib.h>

#include "platform/user/Locale.h"

namespace klplatform
{

std::string UserLocaleName()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = getenv(variable);
        if (value != nullptr && *value != '\0')
        {
            return value;
        }
    }
    return std::string();
}

}  // namespace klplatform
