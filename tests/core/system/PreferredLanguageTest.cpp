#include "core/system/PreferredLanguage.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

namespace
{

// Sets the language variables for one case and puts the previous ones back.
class LanguageEnvironment
{
public:
    LanguageEnvironment()
    {
        for (const char* name : kNames)
        {
            const char* value = getenv(name);
            m_saved.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    ~LanguageEnvironment()
    {
        for (std::size_t i = 0; i < m_saved.size(); ++i)
        {
            if (m_saved[i])
            {
                setenv(kNames[i], m_saved[i]->c_str(), 1);
            }
            else
            {
                unsetenv(kNames[i]);
            }
        }
    }

    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

private:
    std::vector<std::optional<std::string>> m_saved;
};

TEST(PreferredLanguageTest, FirstPreferredInLowerCaseOrEnglish)
{
    struct LanguageCase
    {
        const char* language;
        const char* lang;
        const wchar_t* expected;
    };
    const LanguageCase cases[] = {
        {"DE:en", nullptr, L"de"},          {"pt_BR:en", nullptr, L"pt-br"},
        {nullptr, "fr_FR.UTF-8", L"fr-fr"}, {nullptr, "C", L"en"},
        {nullptr, nullptr, L"en"},
    };
    for (const LanguageCase& c : cases)
    {
        LanguageEnvironment environment;
        if (c.language)
        {
            setenv("LANGUAGE", c.language, 1);
        }
        if (c.lang)
        {
            setenv("LANG", c.lang, 1);
        }
        EXPECT_EQ(klhelper::GetPreferredLanguage(), c.expected)
            << (c.language ? c.language : "") << " " << (c.lang ? c.lang : "");
    }
}

}  // namespace
