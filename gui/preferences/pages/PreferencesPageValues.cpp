#include "gui/preferences/pages/PreferencesPageValues.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"

namespace klgui
{

std::int64_t WholeNumberOf(const klhelper::PropertyValue& value, std::int64_t fallback)
{
    switch (value.Kind())
    {
        case klhelper::PropertyKindInt:
            return boost::get<int>(value);
        case klhelper::PropertyKindInt64:
            return boost::get<std::int64_t>(value);
        case klhelper::PropertyKindBool:
            return boost::get<bool>(value) ? 1 : 0;
        case klhelper::PropertyKindDouble:
            return std::llround(boost::get<double>(value));
        default:
            return fallback;
    }
}

klhelper::PropertyValue NumberLike(const klhelper::PropertyValue& like, std::int64_t number)
{
    switch (like.Kind())
    {
        case klhelper::PropertyKindInt64:
            return klhelper::PropertyValue(number);
        case klhelper::PropertyKindBool:
            return klhelper::PropertyValue(number != 0);
        case klhelper::PropertyKindDouble:
            return klhelper::PropertyValue(static_cast<double>(number));
        default:
            return klhelper::PropertyValue(static_cast<int>(number));
    }
}

std::string LocalisedText(const wchar_t* id)
{
    return klhelper::WStringToUtf8(TranslateStringID(id));
}

std::string DecimalText(double number)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << number;
    return text.str();
}

bool ParseDecimal(const std::string& text, double& number)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double read = 0;
    if (text.empty() || !(in >> read) || !std::isfinite(read))
    {
        return false;
    }
    in.get();
    if (!in.eof())
    {
        return false;
    }
    number = read;
    return true;
}

}  // namespace klgui
