#include "settings/json/JsonText.h"

#include <memory>

#include <json/json.h>

namespace klhelper
{

bool ReadJsonText(const std::string& text, Json::Value& root, std::string& errors)
{
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["collectComments"] = false;
    builder["stackLimit"] = kJsonNestingLimit;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    try
    {
        if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors))
        {
            return false;
        }
    }
    catch (const Json::Exception& exception)
    {
        // The reader throws once the nesting passes the stack limit.
        errors = exception.what();
        return false;
    }
    root = std::move(parsed);
    return true;
}

bool ReadJsonText(const std::string& text, Json::Value& root)
{
    std::string errors;
    return ReadJsonText(text, root, errors);
}

}  // namespace klhelper
