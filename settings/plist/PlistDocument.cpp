#include "settings/plist/PlistDocument.h"

#include "settings/plist/PlistBinary.h"
#include "settings/plist/PlistXml.h"

namespace klhelper
{

bool ParsePlist(const std::string& bytes, PlistValue& result, std::string& error)
{
    if (IsPlistBinary(bytes))
    {
        return ParsePlistBinary(bytes, result, error);
    }
    return ParsePlistXml(bytes, result, error);
}

}  // namespace klhelper
