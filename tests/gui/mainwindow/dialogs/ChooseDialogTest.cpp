#include "gui/mainwindow/dialogs/ChooseDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "platform/application/windows/panels/OpenPanel.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"

namespace klgui
{
namespace
{

using Panel = klplatform::OpenPanel;

class ChooseDialogTest : public ::testing::Test
{
protected:
    ChooseDialogTest() { Panel::Shared().ClearAnswers(); }
    ~ChooseDialogTest() override { Panel::Shared().ClearAnswers(); }

    static Panel::Options LastOptions() { return Panel::Shared().GetLastOptions().value(); }

    std::shared_ptr<IChooseDialog> dialog = IChooseDialog::Create();
};

TEST_F(ChooseDialogTest, EachChoiceSetsUpThePanelItsOwnWay)
{
    struct Case
    {
        const char* name;
        std::function<void()> choose;
        bool folders;
        bool files;
        bool multiple;
        std::string directory;
        bool savePrompt;
    };
    std::vector<std::wstring> into;
    const std::vector<Case> cases = {
        {"folder", [&] { dialog->ChooseFolder(L"/tmp/start"); }, true, false, false, "/tmp/start",
         true},
        {"file", [&] { dialog->ChooseFile(); }, false, true, false, "", false},
        {"files", [&] { dialog->ChooseFiles(); }, false, true, true, "", false},
        {"files into", [&] { dialog->ChooseFilesInto(into); }, false, true, true, "", false},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        Panel::Shared().QueueAnswer({});
        each.choose();
        const auto options = LastOptions();
        EXPECT_EQ(options.canChooseDirectories, each.folders);
        EXPECT_EQ(options.canChooseFiles, each.files);
        EXPECT_EQ(options.allowsMultipleSelection, each.multiple);
        EXPECT_EQ(options.directory, each.directory);
        EXPECT_EQ(options.prompt,
                  each.savePrompt ? TranslateStringID(L"IDS_SAVE") : std::wstring());
    }
}

TEST_F(ChooseDialogTest, ChosenPathsComeBackInPanelOrder)
{
    Panel::Shared().QueueAnswer({"/home/ann/Downloads"});
    EXPECT_EQ(dialog->ChooseFolder(L""), L"/home/ann/Downloads");
    Panel::Shared().QueueAnswer({"/a/\xc3\xa9t\xc3\xa9.txt", "/b"});
    EXPECT_EQ(dialog->ChooseFile(), L"/a/\u00e9t\u00e9.txt");
    Panel::Shared().QueueAnswer({"/b", "/a"});
    EXPECT_EQ(dialog->ChooseFiles(), (std::vector<std::wstring>{L"/b", L"/a"}));

    std::vector<std::wstring> paths{L"/kept"};
    Panel::Shared().QueueAnswer({"/c"});
    EXPECT_TRUE(dialog->ChooseFilesInto(paths));
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"/kept", L"/c"}));
}

// The decomposed names come from python's unicodedata, not from our own
// conversion, so a fault shared by both directions cannot hide.
TEST_F(ChooseDialogTest, DecomposedNamesComeBackComposed)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    const auto normalized = [](const char* form, const std::string& text)
    {
        return kltest::RunPython(
                   "import sys, unicodedata\n"
                   "sys.stdout.buffer.write(unicodedata.normalize(sys.argv[1], "
                   "sys.argv[2]).encode())",
                   {form, text})
            .value_or("python failed");
    };
    // "é" alone, a Hangul syllable (composed by rule, not by table) and a
    // character outside the basic plane, which stays as it is.
    const std::string name = "/home/ann/\xc3\xa9t\xc3\xa9 \xed\x95\x9c \xf0\x9f\x93\x81.txt";
    const std::string decomposed = normalized("NFD", name);
    ASSERT_NE(decomposed, name);
    const std::wstring composed = klhelper::Utf8ToWString(normalized("NFC", decomposed));

    Panel::Shared().QueueAnswer({decomposed});
    EXPECT_EQ(dialog->ChooseFile(), composed);
    Panel::Shared().QueueAnswer({"/plain", decomposed});
    EXPECT_EQ(dialog->ChooseFiles(), (std::vector<std::wstring>{L"/plain", composed}));
    std::vector<std::wstring> into;
    Panel::Shared().QueueAnswer({decomposed});
    EXPECT_TRUE(dialog->ChooseFilesInto(into));
    EXPECT_EQ(into, (std::vector<std::wstring>{composed}));
}

TEST_F(ChooseDialogTest, ACancelGivesNothingAndLeavesTheListAlone)
{
    std::vector<std::wstring> paths{L"/kept"};
    Panel::Shared().QueueAnswer({});
    EXPECT_EQ(dialog->ChooseFile(), L"");
    Panel::Shared().QueueAnswer({});
    EXPECT_TRUE(dialog->ChooseFiles().empty());
    Panel::Shared().QueueAnswer({});
    EXPECT_FALSE(dialog->ChooseFilesInto(paths));
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"/kept"}));
}

TEST_F(ChooseDialogTest, WithNobodyToChooseThePanelCancelsAndSaysSo)
{
    kltest::LogFileCapture capture;
    EXPECT_EQ(dialog->ChooseFolder(L""), L"");
    EXPECT_EQ(capture.CountContaining("nobody can choose"), 1u);
}

}  // namespace
}  // namespace klgui
