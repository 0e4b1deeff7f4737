#include "gui/edition/customization/CustomConfigurationJson.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/text/TextConversion.h"
#include "gui/edition/customization/CustomConfigurationFolders.h"
#include "gui/edition/customization/CustomConfigurationJsonSignature.h"
#include "tests/gui/edition/customization/ConfigurationTestFiles.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace
{

namespace fs = std::filesystem;

std::string Configuration(const std::string& id, int revision,
                          const std::string& module = "Pockethelp")
{
    return R"({"module": ")" + module + R"(", "id": ")" + id + R"(", "revision": )" +
           std::to_string(revision) + "}";
}

// Base64 of a signature record made by python's struct and base64 modules.
std::string SignatureRecord(const std::string& pythonEntries, int announcedExtra = 0)
{
    const auto text = kltest::RunPython(
        "import base64, struct, sys\n"
        "entries = " +
        pythonEntries +
        "\n"
        "extra = " +
        std::to_string(announcedExtra) +
        "\n"
        "data = struct.pack('<I', len(entries) + extra)\n"
        "for key, value in entries:\n"
        "    k = key.encode('utf-16-le'); v = value.encode('utf-16-le')\n"
        "    data += struct.pack('<I', len(k)) + k + struct.pack('<I', len(v)) + v\n"
        "sys.stdout.write(base64.b64encode(data).decode() + '\\n')\n");
    return text.value_or("");
}

TEST(CustomConfigurationJsonTest, FlattensNestedObjectsAndKeepsEachValueKindInItsTable)
{
    kltest::TempDir folder;
    kltest::WriteWholeFile(folder.File("Kolmarinth.json"), R"({
        "module": "Pockethelp", "id": "abc",
        "partnerlist": {"showstatusicon": false, "account": 4000000000, "tokenid": -7,
                        "group": "Support", "allowinitchat": true, "passwordsecurity": "3"},
        "partnerlist/enableproblemdesc": true,
        "appearance": {"title": "T\u00e9", "nested": {"deep": "x"}, "textcolor": 12},
        "revision": 2.0, "logging": {"writeconnectionlog": null}
    })");
    const auto loaded = klcustomizable::CreateCustomConfiguration(
        klhelper::Utf8ToWString(folder.Path()), klcustomizable::AcceptedModules(), true);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(L"abc", loaded->GetStringProperty(klcustomizable::kPropertyId));
    EXPECT_EQ(L"Support", loaded->GetStringProperty(klcustomizable::kPropertyGroup));
    EXPECT_EQ(L"T\u00e9", loaded->GetStringProperty(klcustomizable::kPropertyTitle));
    EXPECT_FALSE(loaded->GetBoolProperty(klcustomizable::kPropertyShowStatusIcon));
    EXPECT_TRUE(loaded->GetBoolProperty(klcustomizable::kPropertyAllowInitChat));
    EXPECT_TRUE(loaded->GetBoolProperty(klcustomizable::kPropertyEnableProblemDescription));
    EXPECT_TRUE(loaded->GetBoolProperty(klcustomizable::kPropertyGroupIsServiceQueue));
    EXPECT_EQ(-7, loaded->GetIntProperty(klcustomizable::kPropertyTokenId));
    // Beyond 32 bits, a text where a number belongs, a real number, null:
    // none is seen, the defaults apply.
    EXPECT_EQ(0, loaded->GetIntProperty(klcustomizable::kPropertyAccount));
    EXPECT_EQ(4, loaded->GetIntProperty(klcustomizable::kPropertyPasswordSecurity));
    EXPECT_EQ(0, loaded->GetIntProperty(klcustomizable::kPropertyRevision));
    EXPECT_EQ(-1, loaded->GetIntProperty(5));
    // A number where a text belongs is not seen either.
    EXPECT_EQ(L"", loaded->GetStringProperty(klcustomizable::kPropertyTextColor));
    // Ids without a definition.
    EXPECT_FALSE(loaded->GetBoolProperty(7));
    EXPECT_EQ(0, loaded->GetIntProperty(99));
    EXPECT_EQ(L"", loaded->GetStringProperty(11));
}

TEST(CustomConfigurationJsonTest, OnlyAWellFormedFileForAnAcceptedModuleLoads)
{
    struct Case
    {
        const char* name;
        const char* json;  // nullptr: no file
        bool loads;
        const char* logged;
    };
    const std::string nestedTooDeep = R"({"module": "Pockethelp", "x": )" + std::string(64, '[');
    const Case cases[] = {
        {"accepted module", R"({"module": "Pockethelp"})", true, nullptr},
        {"no file", nullptr, false, nullptr},
        {"syntax error", R"({"module": "Pockethelp")", false,
         "CustomConfigurationJson::ParseJsonFile: Failed to parse json file:"},
        {"nested too deep", nestedTooDeep.c_str(), false,
         "CustomConfigurationJson::ParseJsonFile: Failed to parse json file:"},
        {"top level not an object", R"(["Pockethelp"])", false,
         "CustomConfigurationJson::ParseJsonFile: Failed to parse json file:"},
        {"module missing", R"({"id": "x"})", false,
         "CustomConfigurationJson::CheckModule: Module entry missing!"},
        {"module of another case", R"({"module": "pockethelp"})", false, nullptr},
        {"module nested", R"({"x": {"module": "Pockethelp"}})", false, "Module entry missing!"},
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        kltest::LogFileCapture log(klhelper::LogLevelVerbose);
        kltest::TempDir folder;
        if (testCase.json != nullptr)
        {
            kltest::WriteWholeFile(folder.File("Kolmarinth.json"), testCase.json);
        }
        const auto configuration = klcustomizable::CreateCustomConfiguration(
            klhelper::Utf8ToWString(folder.Path()), klcustomizable::AcceptedModules(), true);
        EXPECT_EQ(testCase.loads, configuration != nullptr);
        if (testCase.logged != nullptr)
        {
            EXPECT_TRUE(log.Contains(testCase.logged)) << log.Text();
        }
        else if (!testCase.loads)
        {
            EXPECT_FALSE(log.Contains("CustomConfigurationJson")) << log.Text();
        }
    }
}

TEST(CustomConfigurationJsonTest, NewestRevisionWinsAndTiesKeepTheEarlierFolder)
{
    kltest::TempDir first;
    kltest::TempDir second;
    kltest::TempDir broken;
    const std::vector<std::wstring> folders{klhelper::Utf8ToWString(broken.Path()),
                                            klhelper::Utf8ToWString(first.Path()),
                                            klhelper::Utf8ToWString(second.Path())};
    kltest::WriteWholeFile(broken.File("Kolmarinth.json"), Configuration("broken", 9, "Other"));
    struct Case
    {
        int firstRevision;
        int secondRevision;
        const wchar_t* winner;
    };
    for (const Case& testCase :
         {Case{3, 3, L"first"}, Case{2, 3, L"second"}, Case{5, -1, L"first"}})
    {
        SCOPED_TRACE(testCase.firstRevision);
        kltest::WriteWholeFile(first.File("Kolmarinth.json"),
                               Configuration("first", testCase.firstRevision));
        kltest::WriteWholeFile(second.File("Kolmarinth.json"),
                               Configuration("second", testCase.secondRevision));
        const auto newest = klcustomizable::LoadNewestCustomConfiguration(
            folders, klcustomizable::AcceptedModules(), true);
        ASSERT_TRUE(newest);
        EXPECT_EQ(testCase.winner, newest->GetStringProperty(klcustomizable::kPropertyId));
    }
    EXPECT_FALSE(klcustomizable::LoadNewestCustomConfiguration(
        {klhelper::Utf8ToWString(broken.Path())}, klcustomizable::AcceptedModules(), true));
}

TEST(CustomConfigurationJsonTest,
     SignatureRecordIsReadAndAMalformedOneIsLoggedWhileTheConfigurationLoads)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is needed to make the records";
    }
    klcustomizable::CustomConfigurationJsonSignature signature;
    ASSERT_TRUE(signature.DeserializeFromString(
        SignatureRecord("[('b', 'two'), ('a', 'one'), ('b', 'again')]")));
    const std::map<std::wstring, std::wstring> expected{{L"a", L"one"}, {L"b", L"again"}};
    EXPECT_EQ(expected, signature.Entries());

    struct Case
    {
        const char* name;
        std::string text;
        const char* logged;
    };
    const std::string whole = SignatureRecord("[('key', 'value')]");
    const Case cases[] = {
        {"empty", "", nullptr},
        {"nothing decodes", "=AAAA", "Couldn't decode base64-input"},
        {"more entries announced", SignatureRecord("[('key', 'value')]", 1),
         "Deserializing failed exception: not enough data available to parse "
         "CustomConfigurationJsonSignature"},
        {"a huge count", "/////w==", "Deserializing failed"},
        {"cut inside an entry", whole.substr(0, 16), "Deserializing failed"},
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        kltest::LogFileCapture log(klhelper::LogLevelVerbose);
        EXPECT_FALSE(signature.DeserializeFromString(testCase.text));
        EXPECT_EQ(expected, signature.Entries());
        if (testCase.logged != nullptr)
        {
            EXPECT_TRUE(log.Contains(testCase.logged)) << log.Text();
        }
    }

    // The configuration loads whatever the signature file holds, or without it.
    kltest::TempDir folder;
    kltest::WriteWholeFile(folder.File("Kolmarinth.json"), Configuration("abc", 1));
    const std::wstring path = klhelper::Utf8ToWString(folder.Path());
    {
        kltest::LogFileCapture log(klhelper::LogLevelVerbose);
        EXPECT_TRUE(klcustomizable::CreateCustomConfiguration(
            path, klcustomizable::AcceptedModules(), false));
        EXPECT_TRUE(log.Contains("CustomConfigurationJsonSignature::ReadFromFile: File"))
            << log.Text();
    }
    kltest::WriteWholeFile(folder.File("Kolmarinth.sig"), whole.substr(0, 16));
    {
        kltest::LogFileCapture log(klhelper::LogLevelVerbose);
        EXPECT_TRUE(klcustomizable::CreateCustomConfiguration(
            path, klcustomizable::AcceptedModules(), false));
        EXPECT_TRUE(log.Contains("Deserializing failed")) << log.Text();
    }
}

}  // namespace
