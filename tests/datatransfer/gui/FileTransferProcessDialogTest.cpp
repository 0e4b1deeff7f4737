#include "datatransfer/gui/FileTransferProcessDialog.h"

#include <gtest/gtest.h>

#include "app/text/TranslateStringID.h"
#include "core/logging/LogFormat.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/session/CFileTransferWindowClient.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{
namespace
{

std::wstring Unit(const wchar_t* id)
{
    return TranslateStringID(id);
}

TEST(CFileTransferProcessDialogTest, DurationsLeaveOutTheZeroParts)
{
    const std::wstring d = Unit(L"IDS_DAYS_DAY");
    const std::wstring h = Unit(L"IDS_HOUR_HOURS");
    const std::wstring m = Unit(L"IDS_MIN_MINS_SHORT");
    const std::wstring s = Unit(L"IDS_SEC_SECS_SHORT");
    const struct
    {
        std::uint64_t seconds;
        std::wstring text;
    } cases[] = {
        {0, L""},
        {59, L"59 " + s},
        {60, L"1 " + m + L" "},
        {3600, L"1 " + h + L" "},
        {86400, L"1 " + d + L" "},
        {90061, L"1 " + d + L" 1 " + h + L" 1 " + m + L" 1 " + s},
        {172800 + 7200 + 5, L"2 " + d + L" 2 " + h + L" 5 " + s},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CFileTransferProcessDialog::DurationText(c.seconds), c.text) << c.seconds;
    }
}

TEST(CFileTransferProcessDialogTest, BarsAreBoundedPercentages)
{
    EXPECT_EQ(CFileTransferProcessDialog::Bar(0, 100), 0);
    EXPECT_EQ(CFileTransferProcessDialog::Bar(5, 0), 0);
    EXPECT_EQ(CFileTransferProcessDialog::Bar(250, 1000), 25);
    EXPECT_EQ(CFileTransferProcessDialog::Bar(1000, 1000), 100);
    EXPECT_EQ(CFileTransferProcessDialog::Bar(1001, 1000), 100);
}

TEST(CFileTransferProcessDialogTest, SpeedAndTimesAreComputedAtMostOncePerSecond)
{
    const auto dialog =
        CFileTransferProcessDialog::factory(L"Alice", CFileTransferProcessDialog::DirectionDownload,
                                            CFileTransferProcessDialog::OperationCopy,
                                            std::weak_ptr<CFileTransferWindowClient>(), false);
    EXPECT_EQ(
        dialog->GetTitle(),
        (klhelper::LogFormat(TranslateStringID(L"IDS_FT_STRING_DOWNLOAD_FROM")) % L"Alice").Str());
    dialog->Show();
    dialog->Start();
    dialog->fileCount = 2;
    dialog->currentFileNumber = 1;
    dialog->fileBytesTotal = 10240;
    dialog->totalBytesTotal = 20480;
    const std::wstring noTime = L"";
    // Every second Update computes, and only after a tick.
    const struct
    {
        int ticks;
        std::uint64_t done;
        bool timeShown;
    } steps[] = {
        {0, 1024, false},  // the first Update after Start never computes
        {0, 2048, false},  // computes, but no tick came
        {1, 3072, false},  // toggled off
        {0, 4096, true},   // computes: 4096 bytes in one tick
        {0, 5120, true},   // toggled off: the times stay
    };
    for (const auto& step : steps)
    {
        for (int tick = 0; tick < step.ticks; ++tick)
        {
            dialog->OnTimerTick();
        }
        dialog->fileBytesDone = step.done;
        dialog->totalBytesDone = step.done;
        dialog->Update();
        const bool shown = dialog->GetTotalLine().find(L"/s") != std::wstring::npos;
        EXPECT_EQ(shown, step.timeShown) << step.done;
    }
    // 4096 bytes a second: the file's rest (6144 bytes) takes 1 s, the
    // total's rest (16384 bytes) 4 s.
    const std::wstring speed = L"   4.00 KiB/s  " + CFileTransferProcessDialog::DurationText(1);
    EXPECT_NE(dialog->GetTotalLine().find(speed), std::wstring::npos)
        << klhelper::WStringToUtf8(dialog->GetTotalLine());
    EXPECT_NE(dialog->GetFileLine().find(L"   " + CFileTransferProcessDialog::DurationText(4)),
              std::wstring::npos);
    EXPECT_EQ(dialog->GetFileBar(), 50);
    EXPECT_EQ(dialog->GetTotalBar(), 25);
    const auto window = dialog->GetWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetLabel("File bar"), std::optional<std::string>("50 %"));
    EXPECT_EQ(window->GetLabel("Total bar"), std::optional<std::string>("25 %"));
    EXPECT_EQ(window->GetButtonTitles(),
              std::vector<std::string>{klhelper::WStringToUtf8(TranslateStringID(L"IDS_CANCEL"))});
    dialog->Close();
    EXPECT_FALSE(dialog->GetWindow());
    dialog->Close();
}

// The window logic as the Cancel button reaches it.
class CountingWindowLogic : public CFileTransferWindowClient
{
public:
    bool RequestAbort(bool quiet) override
    {
        asked.push_back(quiet);
        return true;
    }
    bool IsOpen() const override { return true; }
    bool IsTransferRunning() const override { return true; }
    void Close() override {}
    std::vector<bool> asked;
};

TEST(CFileTransferProcessDialogTest, ADeleteShowsTheItemAndItsFolderAndCancelAsksTheWindow)
{
    const auto logic = std::make_shared<CountingWindowLogic>();
    const auto dialog = CFileTransferProcessDialog::factory(
        L"Bob", CFileTransferProcessDialog::DirectionRemove,
        CFileTransferProcessDialog::OperationDelete, logic, false);
    dialog->Show();
    dialog->currentPath = L"/home/b/old/notes.txt";
    dialog->Update();
    EXPECT_EQ(dialog->GetFileLine(),
              (klhelper::LogFormat(TranslateStringID(L"IDS_FT_STRING_REMOVE_FILE")) % L"notes.txt")
                  .Str());
    EXPECT_EQ(
        dialog->GetTotalLine(),
        (klhelper::LogFormat(TranslateStringID(L"IDS_FT_STRING_CURRENT_FOLDER")) % L"/home/b/old")
            .Str());
    ASSERT_TRUE(
        dialog->GetWindow()->Press(klhelper::WStringToUtf8(TranslateStringID(L"IDS_CANCEL"))));
    EXPECT_EQ(logic->asked, std::vector<bool>{false});
}

}  // namespace
}  // namespace klgui
