#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/text/PasteboardText.h"
#include "datatransfer/clipboard/ClipboardController.h"
#include "datatransfer/clipboard/ClipboardRecords.h"
#include "datatransfer/clipboard/ClipboardSnapshot.h"
#include "datatransfer/clipboard/pasteboard/ClipboardChangeListener.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/pasteboard/Pasteboard.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TempDir.h"

namespace kldatatransceiver
{
namespace
{

// Takes what a snapshot reports, and nothing else.
class ReportedContent : public IClipboardController
{
public:
    void Start() override {}
    void Stop() override {}
    void StartSynchronizeClipboard(const std::weak_ptr<IDataTransceiverInstanceClipboard>&) override
    {
    }
    void StopSynchronizeClipboard(const klhelper::ParticipantIdentifier&) override {}
    void ClipboardChanged() override { ++changes; }
    void ClipboardDataAvailable(ClipboardSnapshotID, const std::shared_ptr<ClipboardContent>& c,
                                const klhelper::ParticipantIdentifier&) override
    {
        content = c;
    }
    void AddOwnSnapshot(ClipboardSnapshotID) override {}
    bool IsOwnSnapshot(ClipboardSnapshotID) override { return false; }
    void ReceivedLegacyClipboardText(const std::wstring&) override {}
    klplatform::Pasteboard& GetPasteboard() override { return pasteboard; }

    klplatform::Pasteboard pasteboard;
    std::shared_ptr<ClipboardContent> content;
    int changes = 0;
};

// The rows (format name, source format, size) a snapshot of the pasteboard
// describes.
std::vector<std::tuple<std::wstring, std::wstring, std::uint64_t>> Rows(
    const std::shared_ptr<ReportedContent>& controller, bool commonFormats, bool files)
{
    auto snapshot = std::make_shared<ClipboardSnapshot>(5, controller->pasteboard);
    ClipboardSnapshotID id = 5;
    EXPECT_TRUE(snapshot->SnapshotInit(id));
    snapshot->SnapshotCreate(controller, 256, commonFormats, files,
                             klhelper::ParticipantIdentifier());
    std::vector<std::tuple<std::wstring, std::wstring, std::uint64_t>> rows;
    if (!controller->content)
    {
        ADD_FAILURE() << "nothing reported";
        return rows;
    }
    for (const auto& row : controller->content->GetRows())
    {
        rows.emplace_back(row->GetFormatName(), row->GetSourceFormat(), row->GetDataSize());
    }
    return rows;
}

void Put(klplatform::Pasteboard& pasteboard, const std::string& type, const std::string& data)
{
    klplatform::PasteboardItem item;
    item.SetData(type, klplatform::PasteboardBytes(data.begin(), data.end()));
    pasteboard.ClearContents();
    pasteboard.WriteItem(std::move(item));
}

TEST(ClipboardSnapshotTest, TheRowsOfWhatThePasteboardOffers)
{
    using Rows_ = std::vector<std::tuple<std::wstring, std::wstring, std::uint64_t>>;
    const auto controller = std::make_shared<ReportedContent>();
    // Empty: reported without rows.
    EXPECT_EQ(Rows_{}, Rows(controller, true, true));

    klhelper::CopyTextToPasteboard(controller->pasteboard, L"abc");
    EXPECT_EQ(
        (Rows_{{L"text/plain;charset=utf-8", L"", 3},
               {L"com.kolmarinth.clipboard.unicode-plain-text", L"text/plain;charset=utf-8", 3}}),
        Rows(controller, true, true));
    EXPECT_EQ((Rows_{{L"text/plain;charset=utf-8", L"", 3}}), Rows(controller, false, true));

    // A type of no known kind, and the private type, are no rows.
    Put(controller->pasteboard, "application/x-other", "zz");
    EXPECT_EQ(Rows_{}, Rows(controller, true, true));
    Put(controller->pasteboard, "com.kolmarinth.KLClipboard", "zzz");
    EXPECT_EQ(Rows_{}, Rows(controller, true, true));

    const kltest::TempDir folder;
    std::ofstream(folder.File("a.txt")) << "12345";
    std::filesystem::create_directory(folder.File("d"));
    std::ofstream(folder.File("d/b.txt")) << "1234567";
    klhelper::CopyFilesToPasteboard(controller->pasteboard,
                                    {folder.File("a.txt"), folder.File("d")});
    const auto urls = controller->pasteboard.GetData("text/uri-list")->size();
    struct stat folderStatus;
    ASSERT_EQ(0, ::lstat(folder.File("d").c_str(), &folderStatus));
    const auto folderSize = static_cast<std::uint64_t>(folderStatus.st_size);
    // The file contents (the top-level items' sizes, a folder's own entry
    // counting), the type itself, its file list.
    EXPECT_EQ((Rows_{{L"com.kolmarinth.clipboard.file-contents", L"", 5 + folderSize},
                     {L"text/uri-list", L"", urls},
                     {L"com.kolmarinth.clipboard.file-group-descriptor", L"text/uri-list", urls}}),
              Rows(controller, true, true));
    EXPECT_EQ(Rows_{}, Rows(controller, true, false));
}

TEST(ClipboardSnapshotTest, APartnersContentLendsItsOriginAndDamagedOriginIsLogged)
{
    const auto controller = std::make_shared<ReportedContent>();
    const auto origin = ClipboardInformation::Serialize(
        ClipboardInformation(klhelper::ParticipantIdentifier(77), 1234));
    Put(controller->pasteboard, "com.kolmarinth.KLClipboard",
        std::string(reinterpret_cast<const char*>(origin.Data()), origin.Length()));
    ClipboardSnapshot snapshot(5, controller->pasteboard);
    ClipboardSnapshotID id = 5;
    EXPECT_TRUE(snapshot.SnapshotInit(id));
    EXPECT_EQ(1234u, id);
    klhelper::ParticipantIdentifier source;
    EXPECT_TRUE(snapshot.SnapshotIsProvidedData(source));
    EXPECT_EQ(klhelper::ParticipantIdentifier(77), source);

    const kltest::LogFileCapture log(klhelper::LogLevelError);
    Put(controller->pasteboard, "com.kolmarinth.KLClipboard", "abc");
    ClipboardSnapshot damaged(6, controller->pasteboard);
    id = 6;
    EXPECT_TRUE(damaged.SnapshotInit(id));
    EXPECT_EQ(6u, id);
    EXPECT_TRUE(damaged.SnapshotIsProvidedData(source));
    EXPECT_EQ(klhelper::ParticipantIdentifier(), source);
    EXPECT_TRUE(
        log.Contains("Pasteboard: Error extracting the clipboard information of the provider"));
}

TEST(ClipboardChangeListenerTest, OneLiveControllerAtATime)
{
    klplatform::Pasteboard pasteboard;
    const auto loop = klplatform::MainLoop::Create();
    const auto listener = std::make_shared<ClipboardChangeListener>(ClipboardControllerWeakPtr(),
                                                                    pasteboard, loop.get());
    EXPECT_FALSE(listener->UnregisterFromClipboardChanges());
    auto first = std::make_shared<ReportedContent>();
    const auto second = std::make_shared<ReportedContent>();
    EXPECT_TRUE(listener->RegisterForClipboardChanges(first));
    EXPECT_FALSE(listener->RegisterForClipboardChanges(second));
    listener->SignalClipboardChanged();
    EXPECT_EQ(1, first->changes);
    EXPECT_EQ(0, second->changes);
    first.reset();
    EXPECT_TRUE(listener->RegisterForClipboardChanges(second));
    listener->SignalClipboardChanged();
    EXPECT_EQ(1, second->changes);
    EXPECT_TRUE(listener->UnregisterFromClipboardChanges());
    listener->SignalClipboardChanged();
    EXPECT_EQ(1, second->changes);
}

}  // namespace
}  // namespace kldatatransceiver
