#include "gui/widgets/shared/SaveFileDialog.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/application/windows/panels/SavePanel.h"

namespace save_file_dialog_test
{
using klplatform::SavePanel;

class SaveFileDialogTest : public ::testing::Test
{
protected:
    SaveFileDialogTest() { SavePanel::Shared().ClearAnswers(); }
    ~SaveFileDialogTest() override { SavePanel::Shared().ClearAnswers(); }
};

TEST_F(SaveFileDialogTest, ACancelKeepsTheNameAndAnOkReplacesIt)
{
    std::wstring name = L"caf\u00e9.txt";
    SavePanel::Shared().QueueAnswer("");
    EXPECT_FALSE(klgui::ShowSaveFileDialog(name, L"/tmp/in", {}));
    EXPECT_EQ(name, L"caf\u00e9.txt");
    const auto options = SavePanel::Shared().GetLastOptions();
    ASSERT_TRUE(options);
    EXPECT_EQ(options->fileName, "caf\xC3\xA9.txt");
    EXPECT_EQ(options->directory, "/tmp/in");
    // Nobody to answer is a cancel too.
    EXPECT_FALSE(klgui::ShowSaveFileDialog(name, L"", {}));
    EXPECT_EQ(name, L"caf\u00e9.txt");

    SavePanel::Shared().QueueAnswer("/tmp/out/r\xC3\xA9sum\xC3\xA9.txt");
    EXPECT_TRUE(klgui::ShowSaveFileDialog(name, L"", {}));
    EXPECT_EQ(name, L"/tmp/out/r\u00e9sum\u00e9.txt");
    EXPECT_EQ(SavePanel::Shared().GetLastOptions()->directory, "");
}

TEST_F(SaveFileDialogTest, APathOfAnotherTypeGetsTheFirstAllowedExtension)
{
    const struct
    {
        const char* chosen;
        std::vector<std::wstring> types;
        const wchar_t* result;
    } cases[] = {
        {"/tmp/a.mp4", {L"mp4", L"kmr"}, L"/tmp/a.mp4"},
        {"/tmp/a.kmr", {L"mp4", L"kmr"}, L"/tmp/a.kmr"},
        {"/tmp/a", {L"mp4"}, L"/tmp/a.mp4"},
        {"/tmp/a.txt", {L"mp4"}, L"/tmp/a.txt.mp4"},
        {"/tmp/a.txt", {}, L"/tmp/a.txt"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.chosen);
        std::wstring name;
        SavePanel::Shared().QueueAnswer(c.chosen);
        ASSERT_TRUE(klgui::ShowSaveFileDialog(name, L"", c.types));
        EXPECT_EQ(name, c.result);
    }
}

}  // namespace save_file_dialog_test
