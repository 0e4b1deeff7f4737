/*
 * Checks how locale names become language tags and how the environment's variables are ranked to
 * give the preferred languages.
 */
#include "platform/user/PreferredLanguages.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <map>

namespace
{

TEST(PreferredLanguagesTest, TagsOfLocaleNames)
{
    const std::map<std::string, std::string> cases = {
        {"de_DE.UTF-8@euro", "de-DE"},
        {"en", "en"},
        {"zh_Hans_CN", "zh-Hans-CN"},
        {"C", ""},
        {"C.UTF-8", ""},
        {"POSIX", ""},
        {"", ""},
        {"_x", ""},
    };
    for (const auto& [name, tag] : cases)
    {
        EXPECT_EQ(tag, klplatform::LanguageTagOfLocale(name)) << name;
    }
}

TEST(PreferredLanguagesTest, FromTheEnvironment)
{
    // An empty optional marks a variable that was not set, which differs from one set to empty
    // text when the environment is put back.
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = getenv(name);
        saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
        unsetenv(name);
    }

    // LANGUAGE wins over LANG, and the empty entry between the two colons is dropped.
    setenv("LANGUAGE", "de_DE::en", 1);
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ((std::vector<std::string>{"de-DE", "en"}), klplatform::PreferredLanguages());
    unsetenv("LANGUAGE");
    EXPECT_EQ(std::vector<std::string>{"fr-FR"}, klplatform::PreferredLanguages());
    setenv("LANG", "C", 1);
    EXPECT_FALSE(klplatform::PreferredLanguages());

    // The environment belongs to the whole process, so later tests would see these values. The
    // checks above are EXPECTs, which carry on after a failure and so still reach this loop.
    for (const auto& [name, value] : saved)
    {
        if (value)
        {
            setenv(name.c_str(), value->c_str(), 1);
        }
        else
        {
            unsetenv(name.c_str());
        }
    }
}

}  // namespace
