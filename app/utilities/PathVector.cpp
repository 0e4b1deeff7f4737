#include "app/utilities/PathVector.h"

#include "core/text/TextConversion.h"
#include "settings/userdefaults/FoundationConversions.h"

std::vector<std::filesystem::path> PathVector(const klhelper::PlistValue& array)
{
    std::vector<std::filesystem::path> paths;
    if (!array.Is(klhelper::PlistValue::Type::Array))
    {
        return paths;
    }
    for (const klhelper::PlistValue& element : array.ArrayValue())
    {
        if (element.Is(klhelper::PlistValue::Type::String))
        {
            paths.emplace_back(klhelper::WStringToUtf8(klhelper::PlistTextToWString(&element)));
        }
    }
    return paths;
}
