/*
 * Checks how a partner's clipboard file list turns into files on disk, from parsing its entries to
 * the texts that a download shows. Lists are serialized and parsed into entry trees; a download
 * item then creates an entry's structure and fills it through a downloader that runs on a queue.
 * Most of the downloads take their bytes from a table in memory, where a missing index stands for
 * a failed transfer. The last test uses the real downloader with a receiver and its buffer, and
 * needs a second thread because the download blocks until data arrives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "datatransfer/clipboard/ClipboardFileList.h"
#include "datatransfer/clipboard/ClipboardRecords.h"
#include "datatransfer/clipboard/ClipboardSenderReceiver.h"
#include "datatransfer/clipboard/downloads/PasteboardDownloads.h"
#include "datatransfer/clipboard/downloads/PasteboardProviders.h"
#include "datatransfer/transceiver/options/DataTransceiverSessionOptions.h"
#include "datatransfer/transceiver/options/ParticipantOptionsClipboard.h"
#include "datatransfer/transceiver/transmission/AckDataBuffer.h"
#include "datatransfer/transceiver/transmission/TransmissionControl.h"
#include "platform/application/pasteboard/Pasteboard.h"
#include "platform/files/Paths.h"
#include "tests/support/FileTree.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/TempDir.h"

namespace kldatatransceiver
{
namespace
{

namespace fs = std::filesystem;

TEST(PasteboardDownloadTextsTest, SizesIn1000StepsAndRemainingTimes)
{
    // Sizes are cut to one decimal, not rounded: 999999 gives 999.9 kB rather than 1000.0 kB, and
    // 1999999999 gives 1.9 GB. Below 1000 the plain number of bytes is shown.
    const struct
    {
        std::uint64_t size;
        const wchar_t* text;
    } sizes[] = {
        {0, L"0 Bytes"},         {999, L"999 Bytes"},        {1000, L"1.0 kB"},
        {1500, L"1.5 kB"},       {999999, L"999.9 kB"},      {1000000, L"1.0 MB"},
        {1999999999, L"1.9 GB"}, {5000000000000, L"5.0 TB"},
    };
    for (const auto& c : sizes)
    {
        EXPECT_EQ(c.text, FormatDownloadSize(c.size)) << c.size;
    }
    // The pairs sit on both sides of the limits: 6.9 still reads as 5 seconds and 7.0 as 10, 12.9
    // as 10 and 13.0 as less than a minute. Zero gives no text, and a negative time reads as 10
    // seconds. Minutes are cut as well: 3599 s is 59.98 minutes and shows 59.
    const struct
    {
        double seconds;
        const wchar_t* text;
    } times[] = {
        {0.0, L""},
        {6.9, L"About 5 seconds"},
        {7.0, L"About 10 seconds"},
        {-3.0, L"About 10 seconds"},
        {12.9, L"About 10 seconds"},
        {13.0, L"Less than a minute"},
        {89.0, L"About a minute"},
        {90.0, L"About 1 minutes"},
        {3599.0, L"About 59 minutes"},
        {3600.0, L"About an hour"},
        {7200.0, L"About 2 hours"},
        {86400.0, L"About a day"},
        {172800.0, L"About 2 days"},
    };
    for (const auto& c : times)
    {
        EXPECT_EQ(c.text, PasteboardDownloadProgress::StringForRemainingTime(c.seconds))
            << c.seconds;
    }
}

TEST(PasteboardDownloadTextsTest, TheFirstTwoSecondsOfDataEstimate)
{
    // The progress object reads the time through a lambda that refers to `now`, so adding to `now`
    // moves its clock and the test need not sleep.
    auto now = std::chrono::steady_clock::time_point{};
    PasteboardDownloadProgress progress(10000, [&] { return now; });
    EXPECT_EQ(L"0 Bytes of 10.0 kB - Estimating time remaining\u2026",
              progress.LocalizedProgressInformation());
    progress.AddBytesDownloaded(2000);
    now += std::chrono::milliseconds(1999);
    // At 1999 ms the bytes already count in the text, but the time is still being estimated; one
    // millisecond more brings the first figure.
    EXPECT_EQ(L"2.0 kB of 10.0 kB - Estimating time remaining\u2026",
              progress.LocalizedProgressInformation());
    now += std::chrono::milliseconds(1);
    // 2000 bytes in 2 s: 8 s for the remaining 8000.
    EXPECT_EQ(L"2.0 kB of 10.0 kB - About 10 seconds", progress.LocalizedProgressInformation());
    // The fraction is bytes over the total, 2000 / 10000, and does not depend on the clock.
    EXPECT_FLOAT_EQ(0.2f, progress.FractionCompleted());
}

// Serves each file index from a table; an index it does not have fails
// after half of the file.
class TableDownloader : public PasteboardDataDownloader
{
public:
    // The base class gets no receiver, content or row, which works because StartDownload is
    // overridden and uses the table alone.
    explicit TableDownloader(std::map<std::uint32_t, std::string> files)
        : PasteboardDataDownloader({}, nullptr, nullptr), m_files(std::move(files))
    {
    }
    bool StartDownload(const Callback& callback, std::uint32_t dataIndex, std::uint64_t size,
                       const std::wstring&) override
    {
        // A missing index delivers size / 2 bytes and returns false without the closing empty
        // call. For a size of 100 that is 50 bytes, so the caller is left with a partly written
        // file to clean up.
        const auto found = m_files.find(dataIndex);
        if (found == m_files.end())
        {
            const std::string half(static_cast<std::size_t>(size / 2), 'x');
            callback(reinterpret_cast<const std::uint8_t*>(half.data()),
                     static_cast<std::uint32_t>(half.size()));
            return false;
        }
        const std::string& data = found->second;
        for (std::size_t at = 0; at < data.size(); at += kReadSize)
        {
            // The last piece may be shorter than kReadSize. For empty data the loop does not run
            // at all, and just the closing call below is made.
            const std::size_t length = std::min<std::size_t>(kReadSize, data.size() - at);
            callback(reinterpret_cast<const std::uint8_t*>(data.data() + at),
                     static_cast<std::uint32_t>(length));
        }
        // A null pointer with length 0 marks the end of the data and comes after the last piece,
        // before true is returned.
        callback(nullptr, 0);
        return true;
    }

private:
    std::map<std::uint32_t, std::string> m_files;
};

std::string ReadFile(const fs::path& path)
{
    // Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty
    // string, so a comparison with expected content fails instead of throwing.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Type 1 is a file and 2 a folder. `root` marks a top-level entry; the others are placed by the
// folder part of their path.
std::shared_ptr<ClipboardFileDescriptor> Descriptor(std::uint32_t type, bool root,
                                                    const std::wstring& path, std::uint32_t index,
                                                    std::uint64_t size)
{
    return std::make_shared<ClipboardFileDescriptor>(type, 0, root ? 1 : 0, 0, 0, 0, path, index,
                                                     size);
}

// The tree of a partner's list, as "name(type)[children]".
std::string TreeText(const std::vector<std::shared_ptr<PasteboardFileInformation>>& entries)
{
    std::string text;
    for (const auto& entry : entries)
    {
        // A folder gets a slash, and the space after an entry belongs to the text, hence
        // "docs/[a.txt ] note.txt " in the expectation. A folder without contents prints no
        // brackets.
        text += entry->GetFullName() +
                (entry->GetType() == PasteboardFileInformation::Type::Folder ? "/" : "");
        if (!entry->GetContents().empty())
        {
            text += "[" + TreeText(entry->GetContents()) + "]";
        }
        text += " ";
    }
    return text;
}

TEST(PasteboardFileListTest, EntriesHangOnlyBelowFoldersAndControlCharactersAreLeftOut)
{
    const kltest::LogFileCapture log;
    // Explicit length 10 in the last descriptor keeps the zero character inside the name; built
    // from the bare literal, the string would end at "plain".
    const ClipboardFileGroupDescriptor group({
        Descriptor(2, true, L"docs", 1, 0),
        Descriptor(1, false, L"docs/a.txt", 2, 1),
        // A file holds nothing: what claims to lie below it is an orphan.
        Descriptor(1, true, L"note.txt", 3, 1),
        Descriptor(1, false, L"note.txt/inner", 4, 1),
        Descriptor(2, false, L"note.txt/sub", 5, 0),
        Descriptor(1, false, L"note.txt/sub/deeper", 6, 1),
        // Control characters: left out with everything below.
        Descriptor(1, true, L"line\nbreak.txt", 7, 1),
        Descriptor(1, false, L"docs/esc\x1b[2J.txt", 8, 1),
        Descriptor(2, false, L"docs/tab\tfolder", 9, 0),
        Descriptor(1, false, L"docs/tab\tfolder/x", 10, 1),
        Descriptor(1, true, std::wstring(L"plain\0.exe", 10), 11, 1),
    });
    const auto entries = PasteboardFileInformation::PasteboardInformationWithData(
        ClipboardFileGroupDescriptor::Serialize(group));
    EXPECT_EQ("docs/[a.txt ] note.txt ", TreeText(entries));
    // Four lines for five entries left out because of control characters: the file below the tab
    // folder goes with its parent and gets no line of its own. The three orphans below note.txt
    // are not counted under this message either.
    EXPECT_EQ(4u, log.CountContaining("Pasteboard: the copied entry")) << log.Text();
    for (const char* logged : {"\"line\\nbreak.txt\"", "\"docs/esc\\x1b[2J.txt\"",
                               "\"docs/tab\\tfolder\"", "\"plain\\x00.exe\""})
    {
        EXPECT_EQ(1u, log.CountContaining(logged)) << logged << "\n" << log.Text();
    }

    // A link where a temporary file would go is passed over, not written through.
    const kltest::TempDir target;
    const kltest::TempDir outside;
    // The link points to a file that does not exist. Writing through it would create "victim", so
    // the empty listing of `outside` further down shows that the link was not followed.
    fs::create_symlink(outside.File("victim"), target.File("note.txt.kldownload"));
    std::vector<std::shared_ptr<PasteboardFileInformation>> files;
    for (const auto& entry : entries)
    {
        entry->CreateFileStructureAtFolder(target.Path(), files);
    }
    // In this listing a number after a name is the file's size and "@" marks a link. As
    // note.txt.kldownload is taken by the link, the new file gets " 2" before the last extension:
    // "note.txt 2.kldownload".
    EXPECT_EQ("docs/\ndocs/a.txt.kldownload 0\nnote.txt 2.kldownload 0\nnote.txt.kldownload@\n",
              kltest::ListTree(target.Path()));
    EXPECT_EQ("", kltest::ListTree(outside.Path()));
    // `files` collects what is to be downloaded: a.txt and note.txt, but not the folder docs.
    EXPECT_EQ(2u, files.size());
}

struct DownloadFixture : ::testing::Test
{
    // The entries of a partner's list of a folder of two files and a file.
    std::vector<std::shared_ptr<PasteboardFileInformation>> Entries()
    {
        const ClipboardFileGroupDescriptor group({
            Descriptor(2, true, L"folder", 1, 0),
            Descriptor(1, false, L"folder/a.txt", 2, 9000),
            Descriptor(1, false, L"folder/b.txt", 3, 100),
            Descriptor(1, true, L"report.pdf", 4, 5),
            // Nothing of these reaches the disk.
            Descriptor(1, true, L"..", 5, 1),
            Descriptor(3, true, L"link", 6, 1),
            Descriptor(1, false, L"elsewhere/orphan", 7, 1),
        });
        // Three top-level entries come out, in list order: folder, report.pdf and "..". The entry
        // of type 3 and the orphan are dropped in parsing, while ".." becomes an entry that
        // creates nothing later.
        return PasteboardFileInformation::PasteboardInformationWithData(
            ClipboardFileGroupDescriptor::Serialize(group));
    }

    // Creates one item per top-level entry, with a downloader and a copy of the table for each,
    // and puts them all on the one queue. It returns after the queue is idle, so callers can read
    // states and files without further waiting. The result keeps the order of Entries().
    std::vector<std::shared_ptr<PasteboardDownloadItem>> Download(
        std::map<std::uint32_t, std::string> files)
    {
        std::vector<std::shared_ptr<PasteboardDownloadItem>> items;
        for (const auto& entry : Entries())
        {
            items.push_back(std::make_shared<PasteboardDownloadItem>(
                nullptr, std::make_shared<TableDownloader>(files), entry, target.Path()));
            items.back()->StartDownloadOnQueue(queue, {});
        }
        EXPECT_TRUE(queue.WaitIdle(kltest::kPatience));
        return items;
    }

    std::string TrashFiles()
    {
        // The trash lies beside the product's folder under the user's application data, so it is
        // reached through the parent path.
        const fs::path trash =
            fs::path(klplatform::ProductFolder(klplatform::FolderKind::ApplicationSupport,
                                               klplatform::FolderDomain::User))
                .parent_path() /
            "Trash" / "files";
        std::string names;
        std::error_code error;
        // Passing an error code means that a trash folder that does not exist yields an empty
        // string instead of an exception. The order of the names is not fixed.
        for (const auto& entry : fs::directory_iterator(trash, error))
        {
            names += (names.empty() ? "" : ",") + entry.path().filename().string();
        }
        return names;
    }

    // Members are destroyed in reverse order, so the queue goes before the folder its downloads
    // write to.
    const kltest::TempDir target;
    PasteboardDownloadQueue queue;
};

TEST_F(DownloadFixture, FilesArriveUnderFreeNamesAndAFailedOneGoesToTheTrash)
{
    const kltest::LogFileCapture log;
    // Both top-level names are taken beforehand, which forces the new entries to "folder 2" and
    // "report 2.pdf". The existing folder is not merged into, and the older report keeps its
    // content.
    fs::create_directory(fs::path(target.Path()) / "folder");
    std::ofstream(fs::path(target.Path()) / "report.pdf") << "older";
    const std::string a(9000, 'a');
    // Index 3 is left out, so b.txt fails while a.txt beside it succeeds; this mix gives
    // FinishedWithFailures.
    const auto items = Download({{2, a}, {4, "fresh"}});
    // One row for each top-level entry; ".." makes nothing and ends at once.
    ASSERT_EQ(3u, items.size());
    EXPECT_EQ(PasteboardDownloadItem::FinishedWithFailures, items[0]->GetDownloadState());
    EXPECT_EQ(PasteboardDownloadItem::Finished, items[1]->GetDownloadState());
    EXPECT_EQ(PasteboardDownloadItem::Finished, items[2]->GetDownloadState());
    EXPECT_EQ(0u, items[2]->GetDownloadsStarted());
    EXPECT_EQ(std::vector<std::string>({"folder", "folder 2", "report 2.pdf", "report.pdf"}),
              [&]
              {
                  std::vector<std::string> names;
                  for (const auto& entry : fs::directory_iterator(target.Path()))
                  {
                      names.push_back(entry.path().filename().string());
                  }
                  // A directory is listed in no particular order, so the names are sorted before
                  // the comparison.
                  std::sort(names.begin(), names.end());
                  return names;
              }());
    EXPECT_EQ(a, ReadFile(fs::path(target.Path()) / "folder 2" / "a.txt"));
    EXPECT_FALSE(fs::exists(fs::path(target.Path()) / "folder 2" / "b.txt"));
    EXPECT_FALSE(fs::exists(fs::path(target.Path()) / "folder 2" / "b.txt.kldownload"));
    EXPECT_EQ("older", ReadFile(fs::path(target.Path()) / "report.pdf"));
    EXPECT_EQ("fresh", ReadFile(fs::path(target.Path()) / "report 2.pdf"));
    // The failed file is moved under its temporary name: it gets its final name only on success,
    // so a partial b.txt is at no point left in the folder.
    EXPECT_EQ("b.txt.kldownload", TrashFiles());
    EXPECT_TRUE(
        log.Contains("Pasteboard: 1 of 2 files were downloaded successfully, 1 files failed"))
        << log.Text();
    EXPECT_TRUE(
        log.Contains("Pasteboard: 1 of 1 files were downloaded successfully, 0 files failed"));
    EXPECT_EQ(L"Copying folder to " + fs::path(target.Path()).filename().wstring(),
              items[0]->GetTitle());
    // A failed file counts with the bytes it did deliver: 9000 of a.txt and 50 of b.txt, out of
    // 9000 + 100.
    EXPECT_FLOAT_EQ(9050.0f / 9100.0f, items[0]->GetProgress());
}

TEST_F(DownloadFixture, AnEntryWhoseEveryFileFailedGoesToTheTrashWhole)
{
    // A home of its own, with a trash of its own.
    const kltest::LogFileCapture log;
    // With an empty table all three files fail. In contrast to the test before, no file of the
    // folder succeeded, so the folder itself must leave the target too.
    const auto items = Download({});
    EXPECT_EQ(PasteboardDownloadItem::FinishedWithFailures, items[0]->GetDownloadState());
    EXPECT_EQ(2u, items[0]->GetDownloadsFailed());
    EXPECT_FALSE(fs::exists(fs::path(target.Path()) / "folder"));
    EXPECT_FALSE(fs::exists(fs::path(target.Path()) / "report.pdf"));
    const std::string trash = TrashFiles();
    // Names are searched for one by one because the trash is listed in no fixed order.
    for (const char* name :
         {"a.txt.kldownload", "b.txt.kldownload", "report.pdf.kldownload", "folder"})
    {
        EXPECT_NE(std::string::npos, trash.find(name)) << trash;
    }
}

// The user cancels once every byte of the file is in the buffer: the file
// still completes, and the partner hears that the transmission ended well.
TEST(PasteboardDataDownloaderTest, ACancelAfterTheLastByteStillCompletes)
{
    auto session = std::make_shared<DataTransceiverSessionOptions>(1);
    auto options = std::make_shared<ParticipantOptionsClipboard>(session);
    options->SetStreamId(5);
    klplatform::Pasteboard pasteboard;
    auto receiver = std::make_shared<ClipboardReceiver>(9, options, pasteboard);
    receiver->ReceiverStart(9, std::make_shared<TransmissionControl>(2, 0));
    // The row's 5000 bytes match the size given to StartDownload and the length appended later, so
    // the data ends exactly at the announced size.
    const auto row = std::make_shared<ClipboardContentRow>(ClipboardFormat::kFileContents, L"",
                                                           5000, klhelper::ByteArrayTuple());
    const auto content = std::make_shared<ClipboardContent>(9, ClipboardContent::Rows{row});
    PasteboardDataDownloader downloader(receiver, content, row);
    const auto buffer = receiver->GetBuffer();
    std::string received;
    bool complete = false;
    // StartDownload waits for data and would block this thread, which still has to supply it.
    std::thread reader(
        [&]
        {
            complete = downloader.StartDownload(
                [&](const std::uint8_t* bytes, std::uint32_t length)
                {
                    received.append(reinterpret_cast<const char*>(bytes), length);
                    // True once, after the first full read. All 5000 bytes went into the buffer in
                    // one Append, so the remainder is already waiting there when StopDownload is
                    // called from inside the callback.
                    if (received.size() == PasteboardDataDownloader::kReadSize)
                    {
                        // The rest is there and complete when the user cancels.
                        buffer->SetResult(6);
                        downloader.StopDownload();
                    }
                },
                3, 5000, L"file");
        });
    // Data is appended only after the reader has started the transfer on this buffer.
    ASSERT_TRUE(kltest::WaitUntil([&] { return buffer->IsTransferRunning(); }));
    const std::string data(5000, 'd');
    buffer->Append(reinterpret_cast<const std::uint8_t*>(data.data()), 5000, true);
    // Joining comes before the checks: `complete` and `received` are plain variables written by
    // the reader thread, and the join makes its writes visible here.
    reader.join();
    EXPECT_TRUE(complete);
    EXPECT_EQ(data, received);
    EXPECT_EQ(AckDataBuffer::kStatusComplete, buffer->GetResultCode());
}

}  // namespace
}  // namespace kldatatransceiver
