#include "gui/widgets/fileshare/KLWidgetFileShareViewController.h"

#include <any>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/events/NotificationCenter.h"
#include "datatransfer/filesharing/FileInfoContainer.h"
#include "gui/widgets/fileshare/FileShareItemView.h"
#include "gui/widgets/fileshare/KLWidgetFileInfoContainer.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/panels/OpenPanel.h"
#include "tests/support/datatransfer/FakeFileShareController.h"

namespace file_share_box_test
{
using klgui::KLWidgetFileInfoContainer;
using klgui::KLWidgetFileShareViewController;
using klgui::WidgetBaseViewController;
namespace sharing = kldatatransceiver::FileSharing;

// How often the box said its size changed.
class SizeNotes
{
public:
    SizeNotes()
        : m_id(klgui::NotificationCenter::DefaultCenter().AddObserver(
              WidgetBaseViewController::kSizeChangedNotification,
              [this](const klgui::Notification&) { ++count; }))
    {
    }
    ~SizeNotes() { klgui::NotificationCenter::DefaultCenter().RemoveObserver(m_id); }

    int count = 0;

private:
    klgui::NotificationCenter::ObserverId m_id;
};

class FileShareBoxTest : public ::testing::Test
{
protected:
    std::shared_ptr<KLWidgetFileInfoContainer> Item(const std::string& name, std::uint8_t options)
    {
        const auto record = m_controller->Add(options);
        record->name = klhelper::Utf8ToWString(name);
        record->size = 2048;
        return KLWidgetFileInfoContainer::Create(
            std::make_shared<sharing::FileInfoContainer>(record, m_controller));
    }

    std::shared_ptr<kltest::FakeFileShareController> m_controller =
        std::make_shared<kltest::FakeFileShareController>();
    // No mediator: the box alone.
    std::shared_ptr<KLWidgetFileShareViewController> m_box =
        std::make_shared<KLWidgetFileShareViewController>(std::weak_ptr<klgui::KLWidgetMediator>(),
                                                          false, true);
};

TEST_F(FileShareBoxTest, TheListGrowsAnItemARowUpToFiveRows)
{
    SizeNotes notes;
    const double strip = KLWidgetFileShareViewController::kContentSize.cy;
    const double expected[] = {34, 68, 102, 136, 170, 170, 170};
    int posted = 0;
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(i + 1);
        m_box->AddFileShareItem(Item("f" + std::to_string(i), 2));
        EXPECT_EQ(m_box->GetWidgetContentHeight(), expected[i] + strip);
        posted += i == 0 || expected[i] != expected[i - 1] ? 1 : 0;
        EXPECT_EQ(notes.count, posted);
    }
    EXPECT_EQ(m_box->GetFileItems().size(), std::size(expected));
}

TEST_F(FileShareBoxTest, RemovingTakesOutThatFileOnlyAndAnUnknownIdChangesNothing)
{
    const auto first = Item("first.txt", 2);
    const auto second = Item("second.txt", 2);
    m_box->AddFileShareItem(first);
    m_box->AddFileShareItem(second);
    m_box->AddFileShareItem(nullptr);
    const auto window = m_box->GetWidgetWindow();
    SizeNotes notes;
    m_box->RemoveFileShareItemWithIdentifier(first->GetItemIdentifier() + 1000);
    EXPECT_EQ(notes.count, 0);
    EXPECT_EQ(m_box->GetFileItems().size(), 2u);
    m_box->RemoveFileShareItemWithIdentifier(first->GetItemIdentifier());
    EXPECT_EQ(notes.count, 1);
    ASSERT_EQ(m_box->GetFileItems().size(), 1u);
    EXPECT_EQ(m_box->GetFileItems()[0], second);
    EXPECT_FALSE(window->GetLabel("File first.txt"));
    EXPECT_TRUE(window->GetLabel("File second.txt"));
}

TEST_F(FileShareBoxTest, EachItemPrintsItsLineAndTheButtonsItsOptionsAllow)
{
    m_controller->ownerName = L"Bob";
    const auto offered = Item("offered.bin", 2);
    const auto own = Item("own.txt", 1 | 16);
    m_box->AddFileShareItem(offered);
    const auto window = m_box->GetWidgetWindow();
    // Items added after the box was drawn get their rows too.
    m_box->AddFileShareItem(own);
    EXPECT_EQ(window->GetLabel("File offered.bin"), "2048 bytes, owner Bob, offered, 0 %");
    const std::vector<std::string> pressable = window->GetContentView()->PressableTexts();
    const std::vector<std::string> expected = {
        "Collapse",       "Close",
        "Functions",      "Download offered.bin",
        "Open own.txt",   "Open folder own.txt",
        "Remove own.txt", KLWidgetFileShareViewController::kAddFilesButton};
    EXPECT_EQ(pressable, expected);
}

TEST_F(FileShareBoxTest, AProgressNotificationRedrawsTheRowsAndAButtonActs)
{
    klplatform::OpenPanel::Shared().ClearAnswers();
    const auto item = Item("big.iso", 2 | 4);
    auto record = std::dynamic_pointer_cast<kltest::FakeFileRecord>(
        m_controller->GetFileInfo(item->GetItemIdentifier()));
    m_box->AddFileShareItem(item);
    const auto window = m_box->GetWidgetWindow();
    record->state = sharing::FSFileStateDownloading;
    m_controller->SetProgress(record->GetId(), 37);
    klgui::NotificationCenter::DefaultCenter().Post(
        KLWidgetFileInfoContainer::kUpdateProgressNotification,
        {{KLWidgetFileInfoContainer::kIdentifierKey, std::uint32_t{record->GetId()}}});
    EXPECT_EQ(window->GetLabel("File big.iso"), "2048 bytes, owner Alice, downloading, 37 %");
    EXPECT_TRUE(window->GetContentView()->PressText("Cancel big.iso"));
    EXPECT_EQ(m_controller->cancelled, std::vector<std::uint32_t>{record->GetId()});
    klplatform::OpenPanel::Shared().QueueAnswer({"/tmp/here"});
    EXPECT_TRUE(window->GetContentView()->PressText("Download big.iso"));
    ASSERT_EQ(m_controller->downloads.size(), 1u);
    EXPECT_EQ(m_controller->downloads[0].folder, "/tmp/here");
}

TEST_F(FileShareBoxTest, DropsAndAddFilesFollowCanShare)
{
    const auto window = m_box->GetWidgetWindow();
    EXPECT_EQ(m_box->DraggingEntered(true), KLWidgetFileShareViewController::kDragOperationNone);
    EXPECT_FALSE(window->GetContentView()
                     ->UnavailableReasonOf(KLWidgetFileShareViewController::kAddFilesButton)
                     .empty());
    m_box->SetDropAllowed(true);
    EXPECT_EQ(m_box->DraggingEntered(true), KLWidgetFileShareViewController::kDragOperationCopy);
    EXPECT_EQ(m_box->DraggingEntered(false), KLWidgetFileShareViewController::kDragOperationNone);
    EXPECT_TRUE(window->GetContentView()
                    ->UnavailableReasonOf(KLWidgetFileShareViewController::kAddFilesButton)
                    .empty());
    // A drop without names is taken and does nothing.
    EXPECT_TRUE(m_box->PerformDragOperation({}));
}

TEST_F(FileShareBoxTest, ADoubleClickDownloadsBeforeItOpens)
{
    klplatform::OpenPanel::Shared().ClearAnswers();
    const auto item = Item("both.txt", 2 | 8);
    klplatform::OpenPanel::Shared().QueueAnswer({"/tmp/target"});
    klgui::FileShareItemView view(item);
    view.Build();
    view.DoubleClicked();
    ASSERT_EQ(m_controller->downloads.size(), 1u);
}

}  // namespace file_share_box_test
