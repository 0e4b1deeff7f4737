#include "gui/widgets/fileshare/CloudFilePickerAnswers.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/text/TextConversion.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"

namespace klgui
{
namespace picker_answers_test
{

// The page's answers as python's json module writes them: one text a line,
// in the order of the script's list (ensure_ascii escapes every character
// beyond ASCII, a character beyond the BMP as a surrogate pair).
std::vector<std::wstring> PickerTexts(const std::string& cases)
{
    const auto out = kltest::RunPython(
        "import json\n"
        "cases = " +
        cases +
        "\n"
        "for c in cases:\n"
        "    print(c if isinstance(c, str) else json.dumps(c))\n");
    std::vector<std::wstring> texts;
    if (!out)
    {
        return texts;
    }
    std::istringstream lines(*out);
    for (std::string line; std::getline(lines, line);)
    {
        texts.push_back(klhelper::Utf8ToWString(line));
    }
    return texts;
}

constexpr const char* kAuthenticationLine = "Could not parse authentication JSON data.";
constexpr const char* kFilesLine = "Could not parse selected files JSON data.";

TEST(CloudFilePickerAnswersTest, TheFirstWellTypedSignInIsSavedAndEveryRefusalLogged)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    // Raw strings are written as they stand (texts that are no JSON).
    const std::vector<std::wstring> texts = PickerTexts(R"([
        {"oauthData": [{"provider": "drive", "accessToken": "at", "refreshToken": "rt"}]},
        {"oauthData": [{"provider": "a", "accessToken": "1", "refreshToken": "2"},
                       {"provider": "b", "accessToken": "3", "refreshToken": "4"}]},
        {"oauthData": [{"provider": 7, "accessToken": "1", "refreshToken": "2"},
                       {"provider": "box", "accessToken": "t\u00f6k\U0001F600", "refreshToken": ""}]},
        {"oauthData": []},
        {"oauthData": [None, [], "x", {"provider": "p", "accessToken": "a"}]},
        {"oauthData": {"provider": "p"}},
        {"other": 1},
        [1, 2],
        '{"oauthData": [',
        '',
    ])");
    ASSERT_EQ(texts.size(), 10u);
    struct Case
    {
        const char* what;
        bool saved;
        std::wstring provider;
        std::wstring accessToken;
        std::wstring refreshToken;
        std::size_t logged;
    };
    const Case cases[] = {
        {"one sign-in", true, L"drive", L"at", L"rt", 0},
        {"only the first of several", true, L"a", L"1", L"2", 0},
        {"a wrongly typed entry is skipped", true, L"box", L"t\u00f6k\U0001F600", L"", 1},
        {"an empty list saves nothing", false, L"", L"", L"", 0},
        {"no entry has three texts", false, L"", L"", L"", 4},
        {"the list is no array", false, L"", L"", L"", 1},
        {"no list", false, L"", L"", L"", 0},
        {"the root is no object", false, L"", L"", L"", 1},
        {"cut short", false, L"", L"", L"", 1},
        {"empty", false, L"", L"", L"", 1},
    };
    for (std::size_t i = 0; i < texts.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        kltest::LogFileCapture log(klhelper::LogLevelError);
        const auto read = ReadPickerAuthentication(texts[i]);
        ASSERT_EQ(read.has_value(), c.saved);
        if (read)
        {
            EXPECT_EQ(read->provider, c.provider);
            EXPECT_EQ(read->accessToken, c.accessToken);
            EXPECT_EQ(read->refreshToken, c.refreshToken);
        }
        EXPECT_EQ(log.CountContaining(kAuthenticationLine), c.logged);
    }
}

TEST(CloudFilePickerAnswersTest, ChosenFilesKeepTheirOrderAndWronglyTypedOnesAreSkipped)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    const std::vector<std::wstring> texts = PickerTexts(R"([
        {"files": [
            {"provider": "drive", "fileName": "b\u00e4r.pdf", "downloadUrl": "https://d/1", "size": 0},
            {"provider": "box", "fileName": "\U0001F4C4.txt", "downloadUrl": "https://d/2",
             "size": 2**64 - 1}]},
        {"files": [
            {"provider": "d", "fileName": "neg", "downloadUrl": "u", "size": -1},
            {"provider": "d", "fileName": "frac", "downloadUrl": "u", "size": 1.5},
            {"provider": "d", "fileName": "whole", "downloadUrl": "u", "size": 2.0},
            {"provider": "d", "fileName": "huge", "downloadUrl": "u", "size": 2**64},
            {"provider": "d", "fileName": "text", "downloadUrl": "u", "size": "12"},
            {"provider": "d", "fileName": "nourl", "size": 12},
            {"provider": "d", "fileName": 5, "downloadUrl": "u", "size": 12},
            "x",
            {"provider": "d", "fileName": "ok", "downloadUrl": "u", "size": 12}]},
        {"files": []},
        {"files": {"fileName": "a"}},
        {"provider": "d"},
        '{"files": [{"fileName": "a"',
    ])");
    ASSERT_EQ(texts.size(), 6u);
    struct File
    {
        std::wstring name;
        std::wstring provider;
        std::wstring url;
        std::uint64_t size;
    };
    struct Case
    {
        const char* what;
        std::vector<File> files;
        std::size_t logged;
    };
    const Case cases[] = {
        {"two files",
         {{L"b\u00e4r.pdf", L"drive", L"https://d/1", 0},
          {L"\U0001F4C4.txt", L"box", L"https://d/2", 18446744073709551615ull}},
         0},
        {"only the well-typed one", {{L"ok", L"d", L"u", 12}}, 8},
        {"none chosen", {}, 0},
        {"the list is no array", {}, 1},
        {"no list", {}, 0},
        {"cut short", {}, 1},
    };
    for (std::size_t i = 0; i < texts.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        kltest::LogFileCapture log(klhelper::LogLevelError);
        const auto files = ReadPickerFiles(texts[i]);
        ASSERT_EQ(files.size(), c.files.size());
        for (std::size_t f = 0; f < files.size(); ++f)
        {
            EXPECT_EQ(files[f].fileName, c.files[f].name);
            EXPECT_EQ(files[f].provider, c.files[f].provider);
            EXPECT_EQ(files[f].downloadUrl, c.files[f].url);
            EXPECT_EQ(files[f].size, c.files[f].size);
            EXPECT_EQ(files[f].owner, klhelper::ParticipantIdentifier());
        }
        EXPECT_EQ(log.CountContaining(kFilesLine), c.logged);
    }
}

}  // namespace picker_answers_test
}  // namespace klgui
