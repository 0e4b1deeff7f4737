#include "settings/store/SettingsExceptions.h"

#include "core/text/TextConversion.h"

namespace klhelper
{

CEntryNotFoundException::CEntryNotFoundException(const std::wstring& keyName)
    : CException(3, "Couldn't find Registry Key " + WStringToUtf8(keyName)), m_keyName(keyName)
{
}

}  // namespace klhelper
