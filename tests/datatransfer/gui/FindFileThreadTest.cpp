/*
 * Runs folder listings over real temporary folders and compares what they report with the folder's
 * contents. The signal object turns each report into a short text and keeps it under a mutex,
 * because reports arrive while the test thread is polling. A test waits until the newest note
 * starts with "finished" and only then compares. One test lists an existing folder, the other a
 * folder that does not exist, where the signal lets go of the listing from inside the failure
 * report.
 */
#include "datatransfer/gui/FindFileThread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "core/text/TextConversion.h"
#include "tests/support/Polling.h"
#include "tests/support/TempDir.h"

namespace klgui
{
namespace
{
namespace fs = std::filesystem;

// Notes the listing's reports; may drop the listing when it fails.
class NotingSignal : public CFindFileSignal
{
public:
    void OnFileFound(const klhelper::WIN32_FIND_DATA& record, const std::string&) override
    {
        Note("file " + Name(record));
    }
    void OnFolderFound(const klhelper::WIN32_FIND_DATA& record, const std::string&) override
    {
        Note("folder " + Name(record));
    }
    void OnFindStarted() override { Note("started"); }
    void OnFindFinished(const std::string& folder, int code) override
    {
        Note("finished " + fs::path(folder).filename().string() + " " + std::to_string(code));
    }
    // Note locks and frees the mutex by itself, so the lock here may only be taken afterwards:
    // std::mutex is not recursive. The code set here comes back in the closing report, as in
    // "finished gone 2".
    void OnFindFailed(int& code) override
    {
        Note("failed");
        code = 2;
        std::lock_guard<std::mutex> lock(mutex);
        listing.reset();
    }

    // Directory entries come in no fixed order, so the notes are compared as a set.
    std::set<std::string> Notes() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::set<std::string>(notes.begin(), notes.end());
    }
    // rfind with position 0 tests for the prefix "finished"; only the newest note counts.
    bool Finished() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return !notes.empty() && notes.back().rfind("finished", 0) == 0;
    }

    mutable std::mutex mutex;
    std::vector<std::string> notes;
    std::shared_ptr<CFindFileThread> listing;

private:
    static std::string Name(const klhelper::WIN32_FIND_DATA& record)
    {
        return klhelper::WStringToUtf8(klhelper::CFileManager::GetFindDataFileName(record));
    }
    void Note(const std::string& note)
    {
        std::lock_guard<std::mutex> lock(mutex);
        notes.push_back(note);
    }
};

TEST(CFindFileThreadTest, EntriesAreReportedByWhatTheyAreBetweenOneStartAndOneEnd)
{
    kltest::TempDir temp;
    const fs::path folder = fs::path(temp.Path()) / "listed";
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "a.txt") << "a";
    // A link to a folder is expected as a folder, a link whose target is missing as a file.
    fs::create_directory_symlink(folder / "sub", folder / "to-sub");
    fs::create_symlink(folder / "missing", folder / "broken");
    const auto signal = std::make_shared<NotingSignal>();
    {
        CFindFileThread listing(signal, folder.string());
        ASSERT_TRUE(kltest::WaitUntil([&] { return signal->Finished(); }));
    }
    EXPECT_EQ(signal->Notes(),
              (std::set<std::string>{"started", "file a.txt", "folder sub", "folder to-sub",
                                     "file broken", "finished listed 0"}));
}

TEST(CFindFileThreadTest, AFolderThatCannotBeListedFailsAndMayBeDroppedFromTheFailure)
{
    kltest::TempDir temp;
    const auto signal = std::make_shared<NotingSignal>();
    {
        // Every note needs this mutex, so holding it keeps the listing from getting to its failure
        // report before the member is assigned. Otherwise the reset could come first and the
        // assignment after it, leaving the signal and the listing owning each other.
        std::lock_guard<std::mutex> lock(signal->mutex);
        signal->listing =
            std::make_shared<CFindFileThread>(signal, (fs::path(temp.Path()) / "gone").string());
    }
    ASSERT_TRUE(kltest::WaitUntil([&] { return signal->Finished(); }));
    EXPECT_EQ(signal->notes, (std::vector<std::string>{"started", "failed", "finished gone 2"}));
    std::lock_guard<std::mutex> lock(signal->mutex);
    EXPECT_FALSE(signal->listing);
}

}  // namespace
}  // namespace klgui
