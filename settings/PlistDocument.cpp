#include "settings/PlistDocument.h"

#include "settings/PlistBinary.h"
#include "settings/PlistXml.h"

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
