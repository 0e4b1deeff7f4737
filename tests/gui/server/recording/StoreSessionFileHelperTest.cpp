#include "gui/server/recording/StoreSessionFileHelper.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/text/TextConversion.h"
#include "gui/server/ServerMessageBoxes.h"
#include "gui/server/recording/CSessionRecorder.h"
#include "gui/server/recording/StoreSessionFileDialogs.h"
#include "platform/application/windows/panels/SavePanel.h"
#include "tests/support/InertMessageBox.h"
#include "tests/support/TempDir.h"

namespace
{

namespace stdfs = std::filesystem;
using klgui::StoreSessionFileHelper;

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::wstring W(const std::string& text)
{
    return klhelper::Utf8ToWString(text);
}

class StoreSessionFileHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        stdfs::create_directory(temp.File("private"));
        temporaryPath = temp.File("private/KolmarinthSession 2014-05-07 14.03.09.tmp.kls");
        WriteFile(temporaryPath, "recording");
    }
    StoreSessionFileHelper::Parameters Parameters(
        const std::string& target,
        const std::wstring& name = L"123 456 789_2014-05-07 14.03%1%.kls")
    {
        return {W(temporaryPath), name, W(target)};
    }

    kltest::TempDir temp;
    std::string temporaryPath;
};

TEST_F(StoreSessionFileHelperTest, SilentStoringTakesTheFirstFreeNumberAndReplacesNothing)
{
    const std::string target = temp.File("target");
    stdfs::create_directory(target);
    WriteFile(target + "/123 456 789_2014-05-07 14.03.kls", "first");
    WriteFile(target + "/123 456 789_2014-05-07 14.03 (1).kls", "second");
    StoreSessionFileHelper::StoreSessionFileSilently(Parameters(target));
    EXPECT_EQ(ReadFile(target + "/123 456 789_2014-05-07 14.03 (2).kls"), "recording");
    EXPECT_EQ(ReadFile(target + "/123 456 789_2014-05-07 14.03.kls"), "first");
    EXPECT_EQ(ReadFile(target + "/123 456 789_2014-05-07 14.03 (1).kls"), "second");
    EXPECT_FALSE(stdfs::exists(temporaryPath));
}

// Where the target folder cannot be used, the temporary file's own folder.
TEST_F(StoreSessionFileHelperTest, SilentStoringFallsBackToTheTemporaryFolder)
{
    WriteFile(temp.File("plain-file"), "x");
    const struct
    {
        const char* name;
        std::string target;
    } cases[] = {{"empty target", ""}, {"target is a file", temp.File("plain-file")}};
    for (const auto& c : cases)
    {
        WriteFile(temporaryPath, "recording");
        StoreSessionFileHelper::StoreSessionFileSilently(
            Parameters(c.target, std::wstring(L"fallback ") + W(c.name) + L"%1%.kls"));
        EXPECT_EQ(ReadFile(temp.File("private/fallback ") + c.name + ".kls"), "recording")
            << c.name;
        EXPECT_FALSE(stdfs::exists(temporaryPath)) << c.name;
    }
}

TEST_F(StoreSessionFileHelperTest, SilentStoringCreatesAMissingTargetFolder)
{
    const std::string target = temp.File("new/nested");
    StoreSessionFileHelper::StoreSessionFileSilently(Parameters(target));
    EXPECT_EQ(ReadFile(target + "/123 456 789_2014-05-07 14.03.kls"), "recording");
}

TEST(StoreSessionFileNameTest, NamesAreOnePathComponent)
{
    const struct
    {
        std::wstring in;
        std::wstring out;
    } cases[] = {
        {L"123 456 789_2014-05-07 14.03", L"123 456 789_2014-05-07 14.03"},
        {L"a:b", L"a_b"},
        {L"../up/x", L"_._up_x"},
        {L"back\\slash", L"back_slash"},
        {L".hidden", L"_hidden"},
        {std::wstring(L"nul\0x", 5), L"nul_x"},
        {L"tab\tline\n", L"tab_line_"},
        {L"Jürgen", L"Jürgen"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(StoreSessionFileHelper::ToPathComponent(c.in), c.out);
    }
    EXPECT_EQ(StoreSessionFileHelper::NumberedName(L"a%1%.kls", 0), L"a.kls");
    EXPECT_EQ(StoreSessionFileHelper::NumberedName(L"a%1%.kls", 12), L"a (12).kls");
    EXPECT_EQ(StoreSessionFileHelper::NumberedName(L"a.kls", 3), L"a.kls");
}

TEST_F(StoreSessionFileHelperTest, ANameWithSlashesStaysInItsFolder)
{
    const std::string target = temp.File("target");
    stdfs::create_directory(target);
    const std::wstring name =
        StoreSessionFileHelper::ToPathComponent(L"../../evil/x:y_2014-05-07 14.03") + L"%1%.kls";
    StoreSessionFileHelper::StoreSessionFileSilently(Parameters(target, name));
    ASSERT_EQ(std::distance(stdfs::directory_iterator(target), stdfs::directory_iterator()), 1);
    EXPECT_EQ(stdfs::directory_iterator(target)->path().filename().string(),
              "_._.._evil_x_y_2014-05-07 14.03.kls");
}

// The save dialog and boxes with scripted answers.
class ScriptedDialogs : public klgui::IStoreSessionFileDialogs
{
public:
    std::optional<std::wstring> RunSaveDialog(const std::wstring& proposedName) override
    {
        proposed.push_back(proposedName);
        if (paths.empty())
        {
            return std::nullopt;
        }
        std::optional<std::wstring> next = paths.front();
        paths.pop_front();
        return next;
    }
    int ShowModal(const std::wstring& title, const std::wstring& text,
                  const std::vector<std::wstring>& buttons, int) override
    {
        boxes.push_back(title + L"|" + text + L"|" + std::to_wstring(buttons.size()));
        if (presses.empty())
        {
            return 0;
        }
        const int next = presses.front();
        presses.pop_front();
        return next;
    }

    std::deque<std::optional<std::wstring>> paths;
    std::deque<int> presses;
    std::vector<std::wstring> proposed;
    std::vector<std::wstring> boxes;
};

TEST_F(StoreSessionFileHelperTest, TheDialogStrategyFollowsTheUsersAnswers)
{
    const std::string target = temp.File("target");
    stdfs::create_directory(target);
    const std::string chosen = temp.File("chosen.kls");
    const std::string taken = temp.File("taken.kls");
    WriteFile(taken, "older");

    struct Case
    {
        const char* name;
        std::string targetDirectory;
        std::deque<std::optional<std::wstring>> paths;
        std::deque<int> presses;
        std::string storedAt;  // empty: nothing stored
        bool temporaryKept;
        std::size_t dialogs;
        std::size_t boxes;
    };
    const Case cases[] = {
        {"predefined folder", target, {}, {}, target + "/n.kls", false, 0, 0},
        {"missing predefined folder, then the dialog",
         temp.File("missing"),
         {W(chosen)},
         {},
         chosen,
         false,
         1,
         1},
        {"cancel, keep asking, then discard",
         "",
         {std::nullopt, std::nullopt},
         {1, 0},
         "",
         false,
         2,
         2},
        {"the chosen file exists", "", {W(taken)}, {}, "", true, 1, 1},
        // A box that nobody can answer asks no more.
        {"cancel, then nobody answers", "", {std::nullopt}, {-1}, "", true, 1, 1},
    };
    for (const Case& c : cases)
    {
        stdfs::remove(chosen);
        WriteFile(temporaryPath, "recording");
        ScriptedDialogs dialogs;
        dialogs.paths = c.paths;
        dialogs.presses = c.presses;
        StoreSessionFileHelper::StoreSessionFileWithDialog(Parameters(c.targetDirectory, L"n.kls"),
                                                           dialogs);
        if (!c.storedAt.empty())
        {
            EXPECT_EQ(ReadFile(c.storedAt), "recording") << c.name;
        }
        EXPECT_EQ(stdfs::exists(temporaryPath), c.temporaryKept) << c.name;
        EXPECT_EQ(dialogs.proposed.size(), c.dialogs) << c.name;
        EXPECT_EQ(dialogs.boxes.size(), c.boxes) << c.name;
        for (const std::wstring& proposed : dialogs.proposed)
        {
            EXPECT_EQ(proposed, L"n.kls") << c.name;
        }
    }
    EXPECT_EQ(ReadFile(taken), "older");
}

// The program's recorders store a dialog-mode recording where the person
// names it in the save panel.
TEST_F(StoreSessionFileHelperTest, TheProgramsDialogStoringMovesTheRecordingWhereThePersonSaid)
{
    auto& panel = klplatform::SavePanel::Shared();
    panel.ClearAnswers();
    WriteFile(temporaryPath, "recording");
    panel.QueueAnswer(temp.File("kept"));
    const auto environment = klgui::RecorderEnvironment::Default();
    environment.store(klgui::CSessionRecorder::StoreWithDialog, Parameters("", L"n.kls"));
    EXPECT_EQ(ReadFile(temp.File("kept.kls")), "recording");
    EXPECT_FALSE(stdfs::exists(temporaryPath));
}

// The box of the interface that the person answers.
class StoreDialogsNotingBox : public kltest::InertMessageBox
{
public:
    void SetTitle(const std::wstring& text) override { title = text; }
    void SetMessage(const std::wstring& text) override { message = text; }
    void SetButton1(const std::wstring& text, ButtonCallback) override { buttons.push_back(text); }
    void SetButton2(const std::wstring& text, ButtonCallback) override { buttons.push_back(text); }
    void SetFocusButton(int button) override { focus = button; }
    MessageBoxButton ShowModal() override { return 1; }

    std::wstring title;
    std::wstring message;
    std::vector<std::wstring> buttons;
    int focus = -1;
};

TEST_F(StoreSessionFileHelperTest, TheProgramsDialogsAreTheSavePanelAndTheInterfacesBoxes)
{
    auto& panel = klplatform::SavePanel::Shared();
    panel.ClearAnswers();
    klgui::StoreSessionFileDialogs dialogs;
    // The panel proposes the name in no particular folder and the file
    // becomes a recording file; a cancel is no path.
    panel.QueueAnswer(temp.File("chosen"));
    EXPECT_EQ(dialogs.RunSaveDialog(L"Partner_2014-05-07 14.03.kls"), W(temp.File("chosen.kls")));
    const auto options = panel.GetLastOptions();
    ASSERT_TRUE(options);
    EXPECT_EQ(options->fileName, "Partner_2014-05-07 14.03.kls");
    EXPECT_TRUE(options->directory.empty());
    panel.QueueAnswer("");
    EXPECT_FALSE(dialogs.RunSaveDialog(L"n.kls"));

    std::vector<std::shared_ptr<StoreDialogsNotingBox>> boxes;
    klgui::SetServerMessageBoxFactory(
        [&boxes]
        {
            boxes.push_back(std::make_shared<StoreDialogsNotingBox>());
            return boxes.back();
        });
    EXPECT_EQ(dialogs.ShowModal(L"Attention", L"Discard?", {L"Discard", L"Cancel"}, 0), 1);
    klgui::SetServerMessageBoxFactory([] { return nullptr; });
    EXPECT_EQ(dialogs.ShowModal(L"Error", L"Failed", {L"OK"}, 0), -1);
    klgui::SetServerMessageBoxFactory(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->title, L"Attention");
    EXPECT_EQ(boxes[0]->message, L"Discard?");
    EXPECT_EQ(boxes[0]->buttons, (std::vector<std::wstring>{L"Discard", L"Cancel"}));
    EXPECT_EQ(boxes[0]->focus, 0);
}

}  // namespace
