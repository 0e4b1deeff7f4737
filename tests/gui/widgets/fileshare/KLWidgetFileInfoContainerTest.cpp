#include "gui/widgets/fileshare/KLWidgetFileInfoContainer.h"

#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/events/NotificationCenter.h"
#include "datatransfer/filesharing/FileInfoContainer.h"
#include "platform/application/windows/panels/OpenPanel.h"
#include "platform/application/windows/panels/SavePanel.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/datatransfer/FakeFileShareController.h"

namespace file_info_item_test
{
using klgui::KLWidgetFileInfoContainer;
namespace sharing = kldatatransceiver::FileSharing;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

class FileInfoItemTest : public ::testing::Test
{
protected:
    std::shared_ptr<KLWidgetFileInfoContainer> ItemFor(
        const std::shared_ptr<kltest::FakeFileRecord>& record)
    {
        return KLWidgetFileInfoContainer::Create(
            std::make_shared<sharing::FileInfoContainer>(record, m_controller));
    }

    std::shared_ptr<kltest::FakeFileShareController> m_controller =
        std::make_shared<kltest::FakeFileShareController>();
};

TEST_F(FileInfoItemTest, AnEmptyContainerGivesNoItem)
{
    EXPECT_EQ(KLWidgetFileInfoContainer::Create(nullptr), nullptr);
    EXPECT_EQ(KLWidgetFileInfoContainer::Create(
                  std::make_shared<sharing::FileInfoContainer>(nullptr, m_controller)),
              nullptr);
}

TEST_F(FileInfoItemTest, LoadShowsProgressOnlyWhileDownloadingOrDownloaded)
{
    const struct
    {
        std::uint32_t state;
        std::uint32_t progress;
        std::optional<std::wstring> load;
    } cases[] = {
        {sharing::FSFileStateOffered, 40, std::nullopt},
        {sharing::FSFileStateDownloading, 0, L"0%"},
        {sharing::FSFileStateDownloading, 42, L"42%"},
        // A complete file is whole whatever the controller last counted.
        {sharing::FSFileStateDownloaded, 7, L"100%"},
        {0, 42, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " progress " << c.progress);
        const auto record = m_controller->Add(0, c.progress);
        record->state = c.state;
        const auto item = ItemFor(record);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetLoad(), c.load);
        EXPECT_EQ(item->GetItemIdentifier(), record->GetId());
    }
}

TEST_F(FileInfoItemTest, InfoNamesTheSizeAndWhoOffersAFileOrAFolder)
{
    const auto file = m_controller->Add(0);
    file->size = 512;
    const auto folder = m_controller->Add(0);
    folder->size = 3 * 1024 * 1024;
    folder->directory = true;
    m_controller->ownerName = L"Alice";
    EXPECT_EQ(ItemFor(file)->GetInfo(), L"512 Bytes - from Alice");
    EXPECT_EQ(ItemFor(folder)->GetInfo(), L"3.00 MiB - folder from Alice");
    EXPECT_EQ(ItemFor(file)->GetImage(), "fileshare_file");
    EXPECT_EQ(ItemFor(folder)->GetImage(), "fileshare_folder");
}

TEST_F(FileInfoItemTest, TheActionsFollowTheOptionBits)
{
    using Flags = KLWidgetFileInfoContainer::MenuFlags;
    const struct
    {
        std::uint8_t options;
        Flags flags;  // remove, download, open, save, folder, cancel
    } cases[] = {
        {0, {false, false, false, false, false, false}},
        {1, {true, false, false, false, false, false}},
        {2, {false, true, false, false, false, false}},
        {4, {false, false, false, false, false, true}},
        {8, {false, false, true, false, true, false}},
        // An own file opens too.
        {16, {false, false, true, false, true, false}},
        {32, {false, false, false, true, false, false}},
        {63, {true, true, true, true, true, true}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "options " << int(c.options));
        const auto item = ItemFor(m_controller->Add(c.options));
        EXPECT_TRUE(item->GetMenuFlags() == c.flags);
    }
}

TEST_F(FileInfoItemTest, AnInfoNotificationRereadsTheActionsAndTellsTheRow)
{
    const auto record = m_controller->Add(2);
    const auto item = ItemFor(record);
    int changes = 0;
    item->SetChangeHandler([&] { ++changes; });
    m_controller->SetOptions(record->GetId(), 8 | 32);
    EXPECT_TRUE(item->GetMenuFlags().download);
    // The notifications are not filtered: another file's id reaches it too.
    klgui::NotificationCenter::DefaultCenter().Post(
        KLWidgetFileInfoContainer::kUpdateInfoNotification,
        {{KLWidgetFileInfoContainer::kIdentifierKey, std::uint32_t{record->GetId() + 1000}}});
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(item->GetMenuFlags().download);
    EXPECT_TRUE(item->GetMenuFlags().open);
    EXPECT_TRUE(item->GetMenuFlags().save);
    klgui::NotificationCenter::DefaultCenter().Post(
        KLWidgetFileInfoContainer::kUpdateProgressNotification,
        {{KLWidgetFileInfoContainer::kIdentifierKey, std::uint32_t{record->GetId()}}});
    EXPECT_EQ(changes, 2);
}

TEST_F(FileInfoItemTest, RemoveCancelAndDownloadGoToTheController)
{
    klplatform::OpenPanel::Shared().ClearAnswers();
    const auto record = m_controller->Add(1 | 2 | 4);
    const auto item = ItemFor(record);
    item->Remove();
    item->Cancel();
    // A cancelled folder chooser downloads nothing.
    klplatform::OpenPanel::Shared().QueueAnswer({});
    item->DownloadTo();
    EXPECT_TRUE(m_controller->downloads.empty());
    klplatform::OpenPanel::Shared().QueueAnswer({"/tmp/into here"});
    item->DownloadTo();
    ASSERT_EQ(m_controller->downloads.size(), 1u);
    EXPECT_EQ(m_controller->downloads[0].fileId, record->GetId());
    EXPECT_EQ(m_controller->downloads[0].folder, "/tmp/into here");
    EXPECT_FALSE(m_controller->downloads[0].overwrite);
    const auto options = klplatform::OpenPanel::Shared().GetLastOptions();
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->canChooseDirectories);
    EXPECT_FALSE(options->canChooseFiles);
    EXPECT_EQ(m_controller->stopped, std::vector<std::uint32_t>{record->GetId()});
    EXPECT_EQ(m_controller->cancelled, std::vector<std::uint32_t>{record->GetId()});
}

// Open runs "xdg-open" from PATH; a stand-in records its one argument.
class FileInfoItemOpenTest : public FileInfoItemTest
{
protected:
    FileInfoItemOpenTest() : m_oldPath(getenv("PATH") ? getenv("PATH") : "")
    {
        const std::string script = m_bin.File("xdg-open");
        WriteText(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + m_bin.File("calls") + "'\n");
        ::chmod(script.c_str(), 0755);
        setenv("PATH", m_bin.Path().c_str(), 1);
    }
    ~FileInfoItemOpenTest() override { setenv("PATH", m_oldPath.c_str(), 1); }

    std::string Calls() const { return ReadText(m_bin.File("calls")); }

    // A downloaded file of that name and mode in the files folder.
    std::shared_ptr<kltest::FakeFileRecord> Received(const std::string& name, mode_t mode,
                                                     std::uint8_t options = 8)
    {
        WriteText(m_files.File(name), "content");
        ::chmod(m_files.File(name).c_str(), mode);
        const auto record = m_controller->Add(options);
        record->name = klhelper::Utf8ToWString(name);
        record->folder = m_files.Path();
        record->state = sharing::FSFileStateDownloaded;
        return record;
    }

    kltest::TempDir m_bin;
    kltest::TempDir m_files;
    std::string m_oldPath;
};

TEST_F(FileInfoItemOpenTest, AReceivedFileThatMayRunCodeIsShownInItsFolderNotOpened)
{
    const struct
    {
        const char* name;
        mode_t mode;
        std::uint8_t options;
        bool opened;
    } cases[] = {
        {"notes.txt", 0644, 8, true},
        {"tool", 0755, 8, false},
        {"install.sh", 0644, 8, false},
        {"Setup.EXE", 0644, 8, false},
        {"launcher.desktop", 0644, 8, false},
        // The participant's own file is the participant's to run.
        {"own-tool", 0755, 16, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ::unlink(m_bin.File("calls").c_str());
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        ItemFor(Received(c.name, c.mode, c.options))->Open();
        const std::string expected = (c.opened ? m_files.File(c.name) : m_files.Path()) + "\n";
        EXPECT_EQ(Calls(), expected);
        EXPECT_EQ(log.Contains("showing its folder instead of opening it"), !c.opened);
    }
}

TEST_F(FileInfoItemOpenTest, OpenAndOpenFolderNeedTheirOption)
{
    const auto record = Received("notes.txt", 0644, 1 | 2 | 32);
    const auto item = ItemFor(record);
    item->Open();
    item->OpenContainingFolder();
    EXPECT_EQ(Calls(), "");
    m_controller->SetOptions(record->GetId(), 8);
    item->UpdateMenu();
    item->OpenContainingFolder();
    EXPECT_EQ(Calls(), m_files.Path() + "\n");
}

class FileInfoItemSaveCopyTest : public FileInfoItemTest
{
protected:
    FileInfoItemSaveCopyTest() { klplatform::SavePanel::Shared().ClearAnswers(); }
    ~FileInfoItemSaveCopyTest() override { klplatform::SavePanel::Shared().ClearAnswers(); }

    // The item of a downloaded file, reporting into m_messages.
    std::shared_ptr<KLWidgetFileInfoContainer> Downloaded(const std::string& folder)
    {
        WriteText(folder + "/report.pdf", "the report");
        const auto record = m_controller->Add(32);
        record->name = L"report.pdf";
        record->folder = folder;
        record->state = sharing::FSFileStateDownloaded;
        auto item = ItemFor(record);
        item->SetMessageHandler([this](const std::wstring& text) { m_messages.push_back(text); });
        return item;
    }

    kltest::TempDir m_files;
    std::vector<std::wstring> m_messages;
};

TEST_F(FileInfoItemSaveCopyTest, ACopyGoesWhereTheSavePanelSays)
{
    const auto item = Downloaded(m_files.Path());
    kltest::TempDir target;
    klplatform::SavePanel::Shared().QueueAnswer(target.File("copy.pdf"));
    item->SaveCopyAs();
    EXPECT_EQ(ReadText(target.File("copy.pdf")), "the report");
    const auto options = klplatform::SavePanel::Shared().GetLastOptions();
    ASSERT_TRUE(options);
    EXPECT_EQ(options->fileName, "report.pdf");
    EXPECT_EQ(options->directory, m_files.Path());
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(FileInfoItemSaveCopyTest, ACancelledPanelOrTheFileItselfCopiesNothing)
{
    const auto item = Downloaded(m_files.Path());
    klplatform::SavePanel::Shared().QueueAnswer("");
    item->SaveCopyAs();
    // Copying the file onto itself would empty it.
    klplatform::SavePanel::Shared().QueueAnswer(m_files.File("report.pdf"));
    item->SaveCopyAs();
    EXPECT_EQ(ReadText(m_files.File("report.pdf")), "the report");
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(FileInfoItemSaveCopyTest, AFailedCopyIsReportedWithThePath)
{
    const auto item = Downloaded(m_files.Path());
    // A folder below a file cannot be written by anyone.
    WriteText(m_files.File("plain"), "");
    const std::string target = m_files.File("plain") + "/copy.pdf";
    klplatform::SavePanel::Shared().QueueAnswer(target);
    item->SaveCopyAs();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0],
              L"The copy could not be saved as " + klhelper::Utf8ToWString(target) + L".");
}

TEST_F(FileInfoItemSaveCopyTest, ACopyIntoAReadOnlyFolderIsReported)
{
    // The source must be readable by whoever copies, so it lies in a folder
    // everyone may enter.
    char source[] = "/tmp/fileshare-source-XXXXXX";
    ASSERT_NE(::mkdtemp(source), nullptr);
    ::chmod(source, 0755);
    const auto item = Downloaded(source);
    ::chmod((std::string(source) + "/report.pdf").c_str(), 0644);
    const std::string readOnly = m_files.File("read-only");
    ASSERT_EQ(::mkdir(readOnly.c_str(), 0555), 0);
    ::chmod(m_files.Path().c_str(), 0755);
    // Root writes into any folder: this thread's file accesses are
    // nobody's during the copy then (the file-system user is per thread and
    // leaves root's rights with it).
    const passwd* nobody = ::getpwnam("nobody");
    const bool asNobody = ::geteuid() == 0;
    if (asNobody)
    {
        ASSERT_NE(nobody, nullptr);
        ::setfsuid(nobody->pw_uid);
        ASSERT_EQ(static_cast<uid_t>(::setfsuid(nobody->pw_uid)), nobody->pw_uid);
    }
    klplatform::SavePanel::Shared().QueueAnswer(readOnly + "/copy.pdf");
    item->SaveCopyAs();
    if (asNobody)
    {
        ::setfsuid(0);
    }
    std::remove((std::string(source) + "/report.pdf").c_str());
    ::rmdir(source);
    ::chmod(readOnly.c_str(), 0755);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find(klhelper::Utf8ToWString(readOnly + "/copy.pdf")),
              std::wstring::npos);
    struct stat status
    {
    };
    EXPECT_NE(::stat((readOnly + "/copy.pdf").c_str(), &status), 0);
}

}  // namespace file_info_item_test
