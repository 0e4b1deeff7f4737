#include "app/ui/KeyPathDispatch.h"

#include <cwctype>

namespace klui
{

wchar_t CapitalizedCharacter(wchar_t character)
{
    return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(character)));
}

}  // namespace klui
