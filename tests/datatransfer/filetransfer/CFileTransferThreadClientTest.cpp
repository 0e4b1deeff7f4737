#include "datatransfer/filetransfer/CFileTransferThreadClient.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "app/text/TranslateStringID.h"
#include "core/bytes/ValueSerialization.h"
#include "core/logging/LogFormat.h"
#include "datatransfer/filetransfer/ClassicFileTransferCommands.h"
#include "tests/datatransfer/filetransfer/ClassicSessionPair.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TempDir.h"

namespace kldatatransceiver
{
namespace
{
namespace fs = std::filesystem;
using klhelper::BCommand;
using kltest::InstalledClassicPair;
using kltest::RecordingClientWindow;

std::string ClientText(const wchar_t* id)
{
    return klhelper::WStringToUtf8(TranslateStringID(id));
}

// The log line the window shows for a formatted text.
std::string WindowLogLine(const wchar_t* id, const std::vector<std::string>& values)
{
    klhelper::LogFormat format(TranslateStringID(id));
    for (const auto& value : values)
    {
        format % klhelper::Utf8ToWString(value);
    }
    return "log " + klhelper::WStringToUtf8(format.Str());
}

std::string SizeText(std::uint64_t size)
{
    return klhelper::WStringToUtf8(klhelper::CFileManager::FormatFileSize(
        size, 0, klhelper::CFileManager::kNoDigitLimit, 1024, false));
}

void PutFile(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string FileContent(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string RandomContent(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
    {
        byte = static_cast<char>(random());
    }
    return bytes;
}

std::string ShellOutput(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        std::array<char, 512> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe))
        {
            output += buffer.data();
        }
        ::pclose(pipe);
    }
    return output;
}

// Every file below `root` with its SHA-256 from sha256sum, by relative path.
std::map<std::string, std::string> Sha256Sums(const fs::path& root)
{
    std::map<std::string, std::string> hashes;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        if (entry.is_regular_file())
        {
            hashes[fs::relative(entry.path(), root).string()] =
                ShellOutput("sha256sum '" + entry.path().string() + "' | cut -d' ' -f1");
        }
    }
    return hashes;
}

// FolderSet below `root`, by relative path.
std::set<std::string> FolderSet(const fs::path& root)
{
    std::set<std::string> folders;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        if (entry.is_directory())
        {
            folders.insert(fs::relative(entry.path(), root).string());
        }
    }
    return folders;
}

// A tree of random files: two files at the top, a folder with a file and a
// sub-folder with a file of several chunks, an empty file and an empty folder.
void MakeRandomTree(const fs::path& root)
{
    PutFile(root / "a.txt", RandomContent(1000, 1));
    PutFile(root / "empty.bin", "");
    PutFile(root / "docs" / "b.bin", RandomContent(200000, 2));
    PutFile(root / "docs" / "deep" / "c.bin", RandomContent(81920 * 2 + 17, 3));
    fs::create_directories(root / "docs" / "nothing");
}

std::string WithSlash(const fs::path& path)
{
    return path.string() + "/";
}

class ClassicClientTest : public ::testing::Test
{
protected:
    kltest::TempDir m_temp;
    const fs::path m_remote = fs::path(m_temp.Path()) / "remote";
    const fs::path m_local = fs::path(m_temp.Path()) / "local";

    void SetUp() override
    {
        fs::create_directories(m_remote);
        fs::create_directories(m_local);
    }

    // Runs a download of `names` and waits for its end.
    void DownloadAndWait(InstalledClassicPair& pair, const std::vector<std::string>& names,
                         std::size_t endCount = 1)
    {
        ASSERT_TRUE(pair->operations->Download(WithSlash(m_remote), WithSlash(m_local), names));
        ASSERT_TRUE(pair->window->WaitForLine("ended 1", endCount));
        ASSERT_TRUE(pair->WaitUntilIdle());
    }
    void UploadAndWait(InstalledClassicPair& pair, const std::vector<std::string>& names,
                       std::size_t endCount = 1)
    {
        ASSERT_TRUE(pair->operations->Upload(WithSlash(m_local), WithSlash(m_remote), names));
        ASSERT_TRUE(pair->window->WaitForLine("ended 2", endCount));
        // The server has written the last file once it has finished.
        ASSERT_TRUE(kltest::WaitUntil(
            [&]
            {
                const auto lines = pair->serverLog->Lines();
                return std::count(lines.begin(), lines.end(),
                                  "- " + ClientText(L"IDS_FT_SRV_MSG_PROCESS_FINISHED")) >=
                       static_cast<long>(endCount);
            }));
    }
};

TEST_F(ClassicClientTest, BrowsesChangesAndMovesTreesWithTheServerThread)
{
    MakeRandomTree(m_remote);
    InstalledClassicPair pair;
    ASSERT_TRUE(pair->Open());
    EXPECT_TRUE(
        pair->window->WaitForLine("log " + ClientText(L"IDS_FT_MSG_CONNECTION_ESTABLISHED")));

    // The roots, then a folder: ".." is the window's, the server lists
    // what is there.
    RecordingClientWindow::Listing listing;
    ASSERT_TRUE(pair->window->WaitForListing("", listing));
    ASSERT_FALSE(listing.names.empty());
    EXPECT_EQ(listing.names.front(), "/");
    ASSERT_TRUE(pair->operations->RequestDirectory(m_remote.string()));
    ASSERT_TRUE(pair->window->WaitForListing(WithSlash(m_remote), listing));
    EXPECT_EQ(std::set<std::string>(listing.names.begin(), listing.names.end()),
              (std::set<std::string>{"a.txt", "empty.bin", "docs"}));
    EXPECT_EQ(listing.count, 3);

    // A request while a listing is awaited is refused without a send. On a
    // loaded machine the listing's answer can arrive before the request:
    // then the folder is made as asked, and taken away again for what follows.
    ASSERT_TRUE(pair->WaitUntilIdle());
    ASSERT_TRUE(pair->operations->RequestDirectory(m_remote.string()));
    if (pair->operations->NewFolder((m_remote / "refused").string()))
    {
        EXPECT_TRUE(
            pair->window->WaitForLine("new folder " + (m_remote / "refused").string() + " 0"));
        ASSERT_TRUE(pair->WaitUntilIdle());
        fs::remove(m_remote / "refused");
    }
    else
    {
        EXPECT_FALSE(fs::exists(m_remote / "refused"));
    }
    ASSERT_TRUE(pair->WaitUntilIdle());

    const struct
    {
        const char* name;
        std::function<bool()> request;
        std::string answer;
        std::function<bool()> done;
    } changes[] = {
        {"new folder", [&] { return pair->operations->NewFolder((m_remote / "made").string()); },
         "new folder " + (m_remote / "made").string() + " 0",
         [&] { return fs::is_directory(m_remote / "made"); }},
        {"rename",
         [&]
         {
             pair->operations->Rename(WithSlash(m_remote), L"made", L"renamed");
             return true;
         },
         "renamed", [&] { return fs::is_directory(m_remote / "renamed"); }},
        {"delete", [&] { return pair->operations->Delete(WithSlash(m_remote), {"renamed"}); },
         "delete finished", [&] { return !fs::exists(m_remote / "renamed"); }},
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.name);
        ASSERT_TRUE(change.request());
        EXPECT_TRUE(pair->window->WaitForLine(change.answer));
        EXPECT_TRUE(change.done());
        // The end of a delete returns to idle without a busy report.
        ASSERT_TRUE(change.answer == "delete finished" || pair->WaitUntilIdle());
    }
    EXPECT_EQ(pair->window->LinesStartingWith("delete started").size(), 1u);
    // The partner said it renamed a folder.
    EXPECT_EQ(
        pair->window
            ->LinesStartingWith(WindowLogLine(L"IDS_FT_LOG_RENAME_REMOTE_FOLDER", {}).substr(0, 20))
            .size(),
        1u);

    // The tree down, compared by sha256sum, folders and the empty one too.
    DownloadAndWait(pair, {"a.txt", "empty.bin", "docs"});
    EXPECT_EQ(Sha256Sums(m_local), Sha256Sums(m_remote));
    EXPECT_EQ(FolderSet(m_local), FolderSet(m_remote));
    EXPECT_TRUE(pair->window->Questions().empty());
    EXPECT_EQ(pair->window->Transferred(), 1000u + 200000u + 81920 * 2 + 17);
    EXPECT_EQ(
        pair->window
            ->LinesStartingWith("log " + ClientText(L"IDS_FT_LOG_DOWNLOAD_FILE").substr(0, 10))
            .size(),
        4u);

    // Again: every file has the same CRC and is skipped without a question
    // (the empty one has none and is asked about).
    pair->window->Script({5});
    DownloadAndWait(pair, {"a.txt", "empty.bin", "docs"}, 2);
    EXPECT_EQ(pair->window->Questions(), (std::vector<std::string>{"exists empty.bin 0 0"}));
    EXPECT_EQ(pair->window
                  ->LinesStartingWith(
                      WindowLogLine(L"IDS_FT_LOG_DOWNLOAD_SKIP_IDENTICAL", {""}).substr(0, 12))
                  .size(),
              3u);

    // The tree up into a new remote folder.
    const fs::path upTarget = m_remote / "up";
    fs::create_directories(upTarget);
    ASSERT_TRUE(pair->operations->Upload(WithSlash(m_local), WithSlash(upTarget),
                                         {"a.txt", "empty.bin", "docs"}));
    ASSERT_TRUE(pair->window->WaitForLine("ended 2"));
    ASSERT_TRUE(kltest::WaitUntil([&] { return Sha256Sums(upTarget) == Sha256Sums(m_local); }));
    EXPECT_EQ(FolderSet(upTarget), FolderSet(m_local));
}

TEST_F(ClassicClientTest, ChangedFilesAreOverwrittenAsAnsweredAndTheSetGoesBackToIdle)
{
    PutFile(m_remote / "one.bin", RandomContent(5000, 10));
    PutFile(m_remote / "two.bin", RandomContent(7000, 11));
    PutFile(m_local / "one.bin", RandomContent(9000, 12));
    PutFile(m_local / "two.bin", RandomContent(100, 13));
    InstalledClassicPair pair;
    ASSERT_TRUE(pair->Open());
    pair->window->Script({1, 1});
    DownloadAndWait(pair, {"one.bin", "two.bin"});
    EXPECT_EQ(pair->window->Questions(),
              (std::vector<std::string>{"exists one.bin 5000 9000", "exists two.bin 7000 100"}));
    EXPECT_EQ(Sha256Sums(m_local), Sha256Sums(m_remote));
}

TEST_F(ClassicClientTest, ACancelAndAnAbortEndTheDownloadAndTheSessionGoesOn)
{
    // Large enough that the transfer still runs when the stop comes: the
    // partner's packages are held back until then.
    PutFile(m_remote / "big.bin", RandomContent(81920 * 40, 20));
    for (const bool cancel : {true, false})
    {
        SCOPED_TRACE(cancel ? "cancel" : "abort");
        fs::remove_all(m_local);
        fs::create_directories(m_local);
        InstalledClassicPair pair;
        ASSERT_TRUE(pair->Open());
        std::atomic<int> packages{0};
        std::atomic<bool> hold{true};
        pair->DropToClient(
            [&](const BCommand& command)
            {
                // The third package and later are held back while `hold`.
                return command.GetCommandType() == 206 && ++packages > 2 && hold;
            });
        ASSERT_TRUE(
            pair->operations->Download(WithSlash(m_remote), WithSlash(m_local), {"big.bin"}));
        ASSERT_TRUE(kltest::WaitUntil([&] { return packages > 2; }));
        hold = false;
        if (cancel)
        {
            EXPECT_TRUE(pair->operations->Cancel());
        }
        else
        {
            EXPECT_TRUE(pair->operations->Abort());
            // The partner's 210 closes the transfer.
            EXPECT_TRUE(pair->window->WaitForLine("ended 1"));
        }
        EXPECT_EQ(pair->window
                      ->LinesStartingWith(WindowLogLine(
                          L"IDS_FT_LOG_DOWNLOAD_CANCELLED",
                          {(m_remote / "big.bin").string(), (m_local / "big.bin").string(),
                           SizeText(2 * 81920), SizeText(81920 * 40)}))
                      .size(),
                  1u);
        EXPECT_TRUE(kltest::WaitUntil(
            [&]
            {
                const auto lines = pair->serverLog->Lines();
                return std::count(lines.begin(), lines.end(),
                                  "- " + ClientText(L"IDS_FT_SRV_MSG_ABORT_FT")) == 1;
            }));
        // A cancel sends its 233 behind the 254 that the server acted on: it
        // may still be on its way.
        const auto sentOfType = [&pair](int type)
        {
            const auto sent = pair->SentTypes(true);
            return std::count(sent.begin(), sent.end(), type);
        };
        EXPECT_TRUE(kltest::WaitUntil([&] { return sentOfType(233) == (cancel ? 1 : 0); }));
        EXPECT_EQ(sentOfType(254), 1);
        EXPECT_EQ(sentOfType(233), cancel ? 1 : 0);
        // Idle again: a listing is taken.
        ASSERT_TRUE(pair->WaitUntilIdle());
        pair->window->ForgetListings();
        RecordingClientWindow::Listing listing;
        ASSERT_TRUE(kltest::WaitUntil([&] { return pair->operations->RequestDirectory("/"); }));
        EXPECT_TRUE(pair->window->WaitForListing("/", listing));
    }
}

TEST_F(ClassicClientTest, ADownloadResumesRestartsOrComparesBySizeAsTheCopiesDiffer)
{
    const std::string remote = RandomContent(81920 * 3 + 500, 30);
    std::string changed = remote.substr(0, 100000);
    changed[5] ^= 1;
    const struct
    {
        const char* name;
        std::string local;
        std::uint32_t partnerKind;
        std::vector<std::uint32_t> answers;
        std::vector<std::string> questions;
        bool resumed;               // the resume line
        std::uint64_t transferred;  // bytes that travelled
        bool skipped;
    } cases[] = {
        {"a larger copy is written from 0",
         remote + "tail",
         0,
         {1},
         {"exists f.bin 246260 246264"},
         false,
         remote.size(),
         false},
        {"a shorter copy is resumed from its size",
         remote.substr(0, 100000),
         0,
         {1},
         {"exists f.bin 246260 100000"},
         true,
         remote.size() - 100000,
         false},
        {"a changed prefix is restarted by the server",
         changed,
         0,
         {1},
         {"exists f.bin 246260 100000"},
         false,
         remote.size(),
         false},
        {"a copy of the same size at a kind-5 partner is skipped",
         std::string(remote.size(), 'x'),
         5,
         {},
         {},
         false,
         0,
         true},
        // Without a CRC of its own the resume is restarted by the server.
        {"a copy of another size at a kind-5 partner is asked about",
         remote.substr(0, 10),
         5,
         {1},
         {"exists f.bin 246260 10"},
         false,
         remote.size(),
         false},
        {"no copy", "", 0, {}, {}, false, remote.size(), false},
    };
    PutFile(m_remote / "f.bin", remote);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_local);
        fs::create_directories(m_local);
        if (std::string(c.name) != "no copy")
        {
            PutFile(m_local / "f.bin", c.local);
        }
        InstalledClassicPair pair;
        pair->client.connectParam->outgoing.partnerInfoValue15 = c.partnerKind;
        ASSERT_TRUE(pair->Open());
        pair->window->Script(c.answers);
        DownloadAndWait(pair, {"f.bin"});
        EXPECT_EQ(pair->window->Questions(), c.questions);
        EXPECT_EQ(pair->window->Transferred(), c.transferred);
        const std::string resumeLine =
            WindowLogLine(L"IDS_FT_LOG_RESUME_DOWNLOAD",
                          {(m_remote / "f.bin").string(), (m_local / "f.bin").string(),
                           SizeText(c.transferred), SizeText(remote.size())});
        EXPECT_EQ(pair->window->LinesStartingWith(resumeLine).size(), c.resumed ? 1u : 0u);
        if (c.skipped)
        {
            EXPECT_EQ(FileContent(m_local / "f.bin"), c.local);
        }
        else
        {
            EXPECT_EQ(FileContent(m_local / "f.bin"), remote);
        }
    }
}

// The sessions end after each package of a download in turn; the next
// session resumes the file in the same folder from what arrived, and the
// result has the source's bytes.
TEST_F(ClassicClientTest, ADownloadCutAfterEachPackageResumesToTheSourcesBytes)
{
    constexpr std::uint64_t kPackage = 81920;
    constexpr std::uint64_t kPackages = 4;
    const std::uint64_t size = kPackage * (kPackages - 1) + 4321;
    PutFile(m_remote / "f.bin", RandomContent(size, 50));
    for (std::uint64_t cut = 0; cut < kPackages; ++cut)
    {
        SCOPED_TRACE("cut after package " + std::to_string(cut));
        fs::remove_all(m_local);
        fs::create_directories(m_local);
        {
            InstalledClassicPair pair;
            ASSERT_TRUE(pair->Open());
            std::atomic<std::uint64_t> packages{0};
            pair->DropToClient([&](const BCommand& command)
                               { return command.GetCommandType() == 206 && ++packages > cut; });
            ASSERT_TRUE(
                pair->operations->Download(WithSlash(m_remote), WithSlash(m_local), {"f.bin"}));
            ASSERT_TRUE(kltest::WaitUntil([&] { return packages > cut; }));
            ASSERT_TRUE(kltest::WaitUntil(
                [&]
                {
                    std::error_code error;
                    return fs::file_size(m_local / "f.bin", error) == cut * kPackage;
                }));
        }
        InstalledClassicPair pair;
        ASSERT_TRUE(pair->Open());
        pair->window->Script({1});
        DownloadAndWait(pair, {"f.bin"});
        EXPECT_EQ(pair->window->Questions(),
                  std::vector<std::string>{"exists f.bin " + std::to_string(size) + " " +
                                           std::to_string(cut * kPackage)});
        EXPECT_EQ(pair->window->Transferred(), size - cut * kPackage);
        EXPECT_EQ(Sha256Sums(m_local), Sha256Sums(m_remote));
    }
}

TEST_F(ClassicClientTest, AnUploadResumesByCrcSkipsIdenticalFilesAndAsksOtherwise)
{
    const std::string local = RandomContent(81920 * 2 + 33, 40);
    std::string changed = local.substr(0, 50000);
    changed[7] ^= 1;
    const struct
    {
        const char* name;
        std::string remote;  // empty: none there
        std::vector<std::uint32_t> answers;
        std::vector<std::string> questions;
        const wchar_t* line;
        std::uint64_t transferred;
    } cases[] = {
        {"a shorter copy resumes by itself",
         local.substr(0, 50000),
         {},
         {},
         L"IDS_FT_LOG_RESUME_UPLOAD",
         local.size() - 50000},
        {"the same file is skipped", local, {}, {}, L"IDS_FT_LOG_UPLOAD_SKIP_IDENTICAL", 0},
        {"a changed copy is asked about and overwritten",
         changed,
         {1},
         {"exists f.bin 50000 163873"},
         L"IDS_FT_LOG_UPLOAD_FILE",
         local.size()},
        {"no copy", "", {}, {}, L"IDS_FT_LOG_UPLOAD_FILE", local.size()},
    };
    PutFile(m_local / "f.bin", local);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_remote);
        fs::create_directories(m_remote);
        if (!c.remote.empty())
        {
            PutFile(m_remote / "f.bin", c.remote);
        }
        InstalledClassicPair pair;
        ASSERT_TRUE(pair->Open());
        pair->window->Script(c.answers);
        UploadAndWait(pair, {"f.bin"});
        EXPECT_EQ(pair->window->Questions(), c.questions);
        EXPECT_EQ(pair->window->Transferred(), c.transferred);
        EXPECT_EQ(pair->window->LinesStartingWith("log " + ClientText(c.line).substr(0, 8)).size(),
                  1u);
        EXPECT_EQ(FileContent(m_remote / "f.bin"), local);
    }
}

TEST_F(ClassicClientTest, AWriteFailureAtThePartnerSkipsTheFileAndTheUploadEnds)
{
    // A file at the partner where the upload needs a folder: the folder and
    // the file in it cannot be written there.
    PutFile(m_remote / "docs", "in the way");
    PutFile(m_local / "a.bin", RandomContent(3000, 50));
    PutFile(m_local / "docs" / "x.bin", RandomContent(3000, 51));
    InstalledClassicPair pair;
    ASSERT_TRUE(pair->Open());
    pair->window->Script({5, 5});
    ASSERT_TRUE(
        pair->operations->Upload(WithSlash(m_local), WithSlash(m_remote), {"a.bin", "docs"}));
    // Released after the skip, the walk ends and with it the upload.
    ASSERT_TRUE(pair->window->WaitForLine("ended 2"));
    const auto questions = pair->window->Questions();
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions.front().substr(0, 13), "file error 2 ");
    EXPECT_EQ(FileContent(m_remote / "a.bin"), FileContent(m_local / "a.bin"));
    EXPECT_EQ(FileContent(m_remote / "docs"), "in the way");
}

TEST_F(ClassicClientTest, EmptyFilesTravelBothWays)
{
    PutFile(m_remote / "down.empty", "");
    PutFile(m_local / "up.empty", "");
    InstalledClassicPair pair;
    ASSERT_TRUE(pair->Open());
    DownloadAndWait(pair, {"down.empty"});
    UploadAndWait(pair, {"up.empty"});
    EXPECT_TRUE(fs::is_regular_file(m_local / "down.empty"));
    EXPECT_EQ(fs::file_size(m_local / "down.empty"), 0u);
    EXPECT_TRUE(fs::is_regular_file(m_remote / "up.empty"));
    EXPECT_EQ(fs::file_size(m_remote / "up.empty"), 0u);
}

TEST_F(ClassicClientTest, RefusalsAndTheSessionsEndAreReported)
{
    {
        InstalledClassicPair pair(2);
        pair->Open(false);
        EXPECT_TRUE(pair->window->WaitForLine("log " + ClientText(L"IDS_FT_FILETRANSFER_DENIED") +
                                              " (2/1)"));
        // The denied session takes nothing more.
        EXPECT_FALSE(pair->operations->RequestDirectory("/"));
    }
    // The served side ends its threads: reason 1, "ended by the partner",
    // when the file transfer alone stops (also all that an older server
    // ever says); when the whole session ends the window hears reason 0 and
    // closes without a word, as the session's end speaks for itself.
    const struct
    {
        bool sessionEnds;
        const char* heard;
    } cases[] = {{false, "session ended 1"}, {true, "session ended 0"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.heard);
        InstalledClassicPair pair;
        ASSERT_TRUE(pair->Open());
        pair->server.manager->GetClassicalFileTransfer()->StopServers(c.sessionEnds);
        EXPECT_TRUE(pair->window->WaitForLine(c.heard));
        EXPECT_FALSE(pair->operations->RequestDirectory("/"));
    }
}

// The client against a partner that the test plays: what the client sends
// to the server is recorded, what the test sends goes to the client.
class HostileServerTest : public ClassicClientTest
{
protected:
    void SetUp() override
    {
        ClassicClientTest::SetUp();
        m_pair->SetCarrier(
            [this](const BCommand& command, bool toClient)
            {
                if (toClient)
                {
                    m_pair->Arrived(command, true);
                    return;
                }
                std::lock_guard<std::mutex> lock(m_mutex);
                m_toServer.push_back(command);
            });
    }
    void Send(std::uint8_t type, const std::function<void(BCommand&)>& fill,
              std::optional<klhelper::ParticipantIdentifier> sender = std::nullopt)
    {
        BCommand command(type, 4, nullptr);
        command.AddParamUInt(1, classic::kProtocolValue);
        fill(command);
        m_pair->Arrived(command, true, sender);
    }
    // The next command the client sent of `type`; none (type 0) in time.
    BCommand Next(std::uint8_t type)
    {
        BCommand found;
        kltest::WaitUntil(
            [&]
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                for (auto it = m_toServer.begin(); it != m_toServer.end(); ++it)
                {
                    if (it->GetCommandType() == type)
                    {
                        found = *it;
                        m_toServer.erase(m_toServer.begin(), it + 1);
                        return true;
                    }
                }
                return false;
            });
        return found;
    }
    // The session, and unless `answerRoots` is false the roots' listing.
    void OpenSession(bool answerRoots = true)
    {
        m_pair->Open(false);
        ASSERT_EQ(Next(200).GetCommandType(), 200);
        Send(200, [](BCommand&) {});
        ASSERT_EQ(Next(201).GetCommandType(), 201);
        if (answerRoots)
        {
            Send(201, [](BCommand& command) { command.AddParam(2, std::wstring()); });
            RecordingClientWindow::Listing roots;
            ASSERT_TRUE(m_pair->window->WaitForListing("", roots));
        }
    }
    static void AddU64(BCommand& command, std::uint8_t number, std::uint64_t value)
    {
        command.AddParam(number, klhelper::SerializeInteger64(static_cast<std::int64_t>(value)));
    }

    // Before the pair, whose last commands still reach them.
    std::mutex m_mutex;
    std::vector<BCommand> m_toServer;
    InstalledClassicPair m_pair;
};

TEST_F(HostileServerTest, ListingsThatDoNotAddUpShowAnEmptyPane)
{
    OpenSession(false);
    const auto record = klhelper::CFileManager::MakeFindData(L"x", false, false, false, 5, 0);
    const struct
    {
        const char* name;
        std::string folder;
        std::uint32_t count;
        std::size_t bytes;
        int shown;
        bool rootEmpty;
    } cases[] = {
        {"roots, records short", "", 2, 592 * 2 - 1, 0, true},
        {"roots, none", "", 0, 0, 0, true},
        {"folder, one record too many", "/a/", 1, 592 * 2, 0, false},
        {"folder, count too large", "/a/", 3, 592 * 2, 0, false},
        {"folder, two good records", "/a/", 2, 592 * 2, 2, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_pair->window->ForgetListings();
        const auto before = m_pair->window->LinesStartingWith("root empty").size();
        std::string bytes;
        for (std::size_t offset = 0; offset < c.bytes; ++offset)
        {
            bytes += reinterpret_cast<const char*>(&record)[offset % 592];
        }
        Send(201,
             [&](BCommand& command)
             {
                 command.AddParam(2, klhelper::Utf8ToWString(c.folder));
                 command.AddParamUInt(8, c.count);
                 command.AddParam(3, bytes.data(), static_cast<std::int32_t>(bytes.size()));
             });
        RecordingClientWindow::Listing listing;
        ASSERT_TRUE(m_pair->window->WaitForListing(c.folder, listing));
        EXPECT_EQ(static_cast<int>(listing.names.size()), c.shown);
        EXPECT_EQ(m_pair->window->LinesStartingWith("root empty").size() - before,
                  c.rootEmpty ? 1u : 0u);
        // Back to idle, the next listing may come.
        ASSERT_TRUE(m_pair->operations->RequestDirectory("/a"));
        EXPECT_EQ(klhelper::WStringToUtf8(Next(201).GetParamString(2).second), "/a/");
    }
}

TEST_F(HostileServerTest, NamesThatLeaveTheTargetWriteNothingOutsideIt)
{
    OpenSession();
    const std::string source = WithSlash(m_remote);
    ASSERT_TRUE(m_pair->operations->Download(source, WithSlash(m_local), {"x"}));
    ASSERT_EQ(Next(202).GetCommandType(), 202);
    Send(204, [](BCommand&) {});
    // FolderSet: only the one below the source is created.
    for (const std::string& folder :
         {source + "../../escaped", source + "sub/../../escaped2", source + "fine"})
    {
        Send(208, [&](BCommand& command) { command.AddParam(2, klhelper::Utf8ToWString(folder)); });
    }
    const struct
    {
        std::string path;
        bool written;  // into the target
    } files[] = {
        {source + "../../evil.txt", false},
        {source + "sub/../../../evil2.txt", false},
        {source + "..", false},
        {source + ".", false},
        {source, false},
        {source + "sub\\x/bad\\name", false},
        {"/elsewhere/ok.txt", true},  // not below the source: into the target
        {source + "fine/good.txt", true},
    };
    std::uint32_t number = 0;
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.path);
        Send(205,
             [&](BCommand& command)
             {
                 command.AddParam(11, klhelper::Utf8ToWString(file.path));
                 AddU64(command, 15, 3);
                 command.AddParamUInt(18, ++number);
                 command.AddParamUInt(29, 0);
             });
        if (file.written)
        {
            const BCommand answer = Next(205);
            ASSERT_EQ(answer.GetCommandType(), 205);
            EXPECT_EQ(answer.GetParamUInt(20).second, 3u);
            Send(206,
                 [&](BCommand& command)
                 {
                     command.AddParamUInt(18, number);
                     command.AddParam(13, "abc", 3);
                 });
            EXPECT_EQ(Next(206).GetCommandType(), 206);
        }
        else
        {
            const BCommand abort = Next(254);
            ASSERT_EQ(abort.GetCommandType(), 254);
            EXPECT_EQ(abort.GetParamUChar(17).second, 0);
        }
    }
    Send(210, [](BCommand&) {});
    ASSERT_TRUE(m_pair->window->WaitForLine("ended 1"));
    // Only the temporary folder's own entries exist beside the two folders.
    std::set<std::string> everything;
    for (const auto& entry : fs::recursive_directory_iterator(m_temp.Path()))
    {
        everything.insert(fs::relative(entry.path(), m_temp.Path()).string());
    }
    EXPECT_EQ(everything, (std::set<std::string>{"remote", "local", "local/fine", "local/ok.txt",
                                                 "local/fine/good.txt"}));
    EXPECT_EQ(FileContent(m_local / "fine" / "good.txt"), "abc");
    EXPECT_EQ(m_pair->window
                  ->LinesStartingWith(
                      "log " + ClientText(L"IDS_FT_LOG_DOWNLOAD_OUTSIDE_TARGET").substr(0, 12))
                  .size(),
              8u);
}

// Links in the download folder, names with control characters and files that
// outgrow their announced size: nothing is written outside the target or
// through a link, and each refusal is logged once with its name escaped.
TEST_F(HostileServerTest, LinksControlCharactersAndOversizedFilesWriteNothingAmiss)
{
    const kltest::LogFileCapture log;
    const fs::path outside = fs::path(m_temp.Path()) / "outside";
    PutFile(outside / "victim.txt", "victim");
    fs::create_directory_symlink("../outside", m_local / "dirlink");
    fs::create_symlink("../outside/victim.txt", m_local / "link.txt");
    fs::create_symlink("../outside/new.txt", m_local / "dangling.txt");
    OpenSession();
    const std::string source = WithSlash(m_remote);
    ASSERT_TRUE(m_pair->operations->Download(source, WithSlash(m_local), {"x"}));
    ASSERT_EQ(Next(202).GetCommandType(), 202);
    Send(204, [](BCommand&) {});

    // A folder through the link is not made.
    Send(208, [&](BCommand& command)
         { command.AddParam(2, klhelper::Utf8ToWString(source + "dirlink/sub")); });

    const std::uint64_t kHuge = ~std::uint64_t{0};
    const struct
    {
        const char* name;
        std::string remoteName;  // below the source
        std::uint64_t size;      // announced
        std::string data;        // one package, when the file is taken
        std::string logged;      // what the refusal's log line shows
        const char* question;    // the user's question, if any
    } cases[] = {
        {"a folder link on the way", "dirlink/planted.txt", 3, "", "dirlink/planted.txt", nullptr},
        {"a link to an existing file", "link.txt", 3, "", "link.txt", nullptr},
        {"a dangling link", "dangling.txt", 3, "", "dangling.txt", nullptr},
        {"a NUL in the name", std::string("plain\0.exe", 10), 3, "", "plain\\x00.exe", nullptr},
        {"a line break in the name", "line\nbreak.txt", 3, "", "line\\nbreak.txt", nullptr},
        {"a file announced empty", "empty.bin", 0, "abcd", "empty.bin", "file error 2 empty.bin"},
        {"a file announced with 3 bytes", "three.bin", 3, std::string(100000, 'x'), "three.bin",
         "file error 2 three.bin"},
        {"a size no disk holds", "huge.bin", kHuge, "", "huge.bin", "file error 0 huge.bin"},
    };
    std::uint32_t number = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto questionsBefore = m_pair->window->Questions().size();
        const auto remote = klhelper::Utf8ToWString(source) +
                            std::wstring(c.remoteName.begin(), c.remoteName.end());
        Send(205,
             [&](BCommand& command)
             {
                 command.AddParam(11, remote);
                 AddU64(command, 15, c.size);
                 command.AddParamUInt(18, ++number);
                 command.AddParamUInt(29, 0);
             });
        if (!c.data.empty())
        {
            const BCommand answer = Next(205);
            ASSERT_EQ(answer.GetCommandType(), 205);
            Send(206,
                 [&](BCommand& command)
                 {
                     command.AddParamUInt(18, number);
                     command.AddParam(13, c.data.data(), static_cast<std::int32_t>(c.data.size()));
                 });
        }
        const BCommand abort = Next(254);
        ASSERT_EQ(abort.GetCommandType(), 254);
        EXPECT_EQ(abort.GetParamUChar(17).second, 0);
        const auto questions = m_pair->window->Questions();
        ASSERT_EQ(questions.size() - questionsBefore, c.question ? 1u : 0u);
        if (c.question)
        {
            EXPECT_EQ(questions.back(), c.question);
        }
        EXPECT_TRUE(log.WaitForLine(c.logged));
        EXPECT_EQ(log.CountContaining(c.logged), 1u) << log.Text();
    }
    // A plain name is written as always.
    Send(205,
         [&](BCommand& command)
         {
             command.AddParam(11, klhelper::Utf8ToWString(source + "fine.txt"));
             AddU64(command, 15, 3);
             command.AddParamUInt(18, ++number);
             command.AddParamUInt(29, 0);
         });
    ASSERT_EQ(Next(205).GetCommandType(), 205);
    Send(206,
         [&](BCommand& command)
         {
             command.AddParamUInt(18, number);
             command.AddParam(13, "abc", 3);
         });
    EXPECT_EQ(Next(206).GetCommandType(), 206);
    Send(210, [](BCommand&) {});
    ASSERT_TRUE(m_pair->window->WaitForLine("ended 1"));

    EXPECT_EQ(FileContent(outside / "victim.txt"), "victim");
    std::set<std::string> outsideNames;
    for (const auto& entry : fs::recursive_directory_iterator(outside))
    {
        outsideNames.insert(entry.path().filename().string());
    }
    EXPECT_EQ(outsideNames, std::set<std::string>{"victim.txt"});
    std::set<std::string> localNames;
    for (const auto& entry : fs::directory_iterator(m_local))
    {
        localNames.insert(entry.path().filename().string());
    }
    EXPECT_EQ(localNames, (std::set<std::string>{"dirlink", "link.txt", "dangling.txt", "empty.bin",
                                                 "three.bin", "fine.txt"}));
    EXPECT_TRUE(fs::is_symlink(m_local / "link.txt"));
    // Nothing past the announced size was written.
    EXPECT_EQ(fs::file_size(m_local / "empty.bin"), 0u);
    EXPECT_EQ(fs::file_size(m_local / "three.bin"), 0u);
    EXPECT_EQ(FileContent(m_local / "fine.txt"), "abc");
    EXPECT_EQ(log.CountContaining("dirlink/sub"), 1u);
}

// A package before any file was offered belongs to a file of no announced
// bytes: it is refused at once, as data past a file's announced size is, and
// the download goes on with the next file.
TEST_F(HostileServerTest, APackageBeforeAnyOfferedFileIsRefusedAtOnce)
{
    OpenSession();
    const std::string source = WithSlash(m_remote);
    ASSERT_TRUE(m_pair->operations->Download(source, WithSlash(m_local), {"x"}));
    ASSERT_EQ(Next(202).GetCommandType(), 202);
    Send(204, [](BCommand&) {});
    const auto questionsBefore = m_pair->window->Questions().size();
    Send(206,
         [](BCommand& command)
         {
             command.AddParamUInt(18, 1);
             command.AddParam(13, "abcd", 4);
         });
    const BCommand abort = Next(254);
    ASSERT_EQ(abort.GetCommandType(), 254);
    EXPECT_EQ(abort.GetParamUChar(17).second, 0);
    EXPECT_EQ(m_pair->window->Questions().size(), questionsBefore);
    EXPECT_FALSE(fs::exists(m_local / "x"));

    Send(205,
         [&](BCommand& command)
         {
             command.AddParam(11, klhelper::Utf8ToWString(source + "fine.txt"));
             AddU64(command, 15, 3);
             command.AddParamUInt(18, 2);
             command.AddParamUInt(29, 0);
         });
    ASSERT_EQ(Next(205).GetCommandType(), 205);
    Send(206,
         [](BCommand& command)
         {
             command.AddParamUInt(18, 2);
             command.AddParam(13, "abc", 3);
         });
    EXPECT_EQ(Next(206).GetCommandType(), 206);
    Send(210, [](BCommand&) {});
    ASSERT_TRUE(m_pair->window->WaitForLine("ended 1"));
    EXPECT_EQ(FileContent(m_local / "fine.txt"), "abc");
}

TEST_F(HostileServerTest, RequestsAreRefusedWhileAnOperationRunsAndFolderTextsAreEndedWithASlash)
{
    // Before the session's answer nothing is asked: the partner has no
    // session yet that could take a request, and would refuse it.
    m_pair->Open(false);
    ASSERT_EQ(Next(200).GetCommandType(), 200);
    EXPECT_FALSE(m_pair->operations->RequestDirectory("/"));
    EXPECT_FALSE(m_pair->operations->NewFolder("/x"));
    EXPECT_FALSE(m_pair->operations->Download("/a/", WithSlash(m_local), {"b"}));
    Send(200, [](BCommand&) {});
    // The roots' listing of the session's answer is the first request sent.
    const BCommand roots = Next(201);
    ASSERT_EQ(roots.GetCommandType(), 201);
    EXPECT_EQ(roots.GetParamString(2).second, std::wstring());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        EXPECT_TRUE(m_toServer.empty());
    }
    // The listing the session asked for is still awaited.
    EXPECT_FALSE(m_pair->operations->NewFolder("/x"));
    Send(201, [](BCommand& command) { command.AddParam(2, std::wstring()); });
    RecordingClientWindow::Listing listing;
    ASSERT_TRUE(m_pair->window->WaitForListing("", listing));
    const struct
    {
        std::string asked;
        std::string sent;
    } folders[] = {{"", ""},     {"/", "/"}, {"\\", "\\"}, {"/a/", "/a/"}, {"C:\\a\\", "C:\\a\\"},
                   {"/a", "/a/"}};
    for (const auto& folder : folders)
    {
        m_pair->window->ForgetListings();
        ASSERT_TRUE(m_pair->operations->RequestDirectory(folder.asked));
        EXPECT_EQ(klhelper::WStringToUtf8(Next(201).GetParamString(2).second), folder.sent);
        Send(201,
             [&](BCommand& command) { command.AddParam(2, klhelper::Utf8ToWString(folder.sent)); });
        ASSERT_TRUE(m_pair->window->WaitForListing(folder.sent, listing));
    }
    ASSERT_TRUE(m_pair->operations->Delete("/a/", {"b"}));
    EXPECT_EQ(Next(213).GetCommandType(), 213);
    EXPECT_FALSE(m_pair->operations->RequestDirectory("/"));
    EXPECT_FALSE(m_pair->operations->Download("/a/", WithSlash(m_local), {"b"}));
    // A cancel of the delete: a bare abort, then 233.
    EXPECT_TRUE(m_pair->operations->Cancel());
    const BCommand abort = Next(254);
    EXPECT_FALSE(abort.HasParam(17));
    EXPECT_EQ(Next(233).GetCommandType(), 233);
    EXPECT_TRUE(m_pair->operations->RequestDirectory("/"));
    // An end of session with an unknown reason reports 0.
    Send(255, [](BCommand& command) { command.AddParamUInt(7, 5); });
    EXPECT_TRUE(m_pair->window->WaitForLine("session ended 0"));
}

// A listing asked while another is still awaited: the partner answers in
// order, and only the folder asked last reaches the pane, also when the
// earlier one fails; then the next listing is taken as usual.
TEST_F(HostileServerTest, OnlyTheListingAskedLastReachesThePane)
{
    OpenSession();
    const auto listing = [this](const std::string& folder)
    {
        Send(201, [&folder](BCommand& command)
             { command.AddParam(2, klhelper::Utf8ToWString(folder)); });
    };
    struct Case
    {
        const char* name;
        bool earlierFails;
    };
    for (const Case& each :
         {Case{"the earlier one answered", false}, Case{"the earlier one failed", true}})
    {
        SCOPED_TRACE(each.name);
        m_pair->window->ForgetListings();
        ASSERT_TRUE(m_pair->operations->RequestDirectory("/a"));
        ASSERT_TRUE(m_pair->operations->RequestDirectory("/b"));
        ASSERT_EQ(Next(201).GetCommandType(), 201);
        ASSERT_EQ(Next(201).GetCommandType(), 201);
        if (each.earlierFails)
        {
            Send(classic::KLCmdFT_ReplyError, [](BCommand& command)
                 { command.AddParamUInt(classic::kParamErrorKind, classic::kErrorListing); });
        }
        else
        {
            listing("/a/");
        }
        listing("/b/");
        RecordingClientWindow::Listing shown;
        ASSERT_TRUE(m_pair->window->WaitForListing("/b/", shown));
        EXPECT_EQ(m_pair->window->ListedFolders(), std::vector<std::string>{"/b/"});
    }
    ASSERT_TRUE(m_pair->operations->RequestDirectory("/c"));
    ASSERT_EQ(Next(201).GetCommandType(), 201);
    listing("/elsewhere/");
    RecordingClientWindow::Listing shown;
    EXPECT_TRUE(m_pair->window->WaitForListing("/elsewhere/", shown));
}

// The partner's connection information may come over the legacy data path
// before the partner joined the session's meeting: the window then names the
// partner by its local name (its ID with this side's session number), while
// the partner's answers over the meeting's streams carry its own identifier.
// Both are the partner's; another machine's, or another participant of the
// partner's machine when the window knows the partner's own identifier, are
// not.
TEST_F(HostileServerTest, ThePartnerIsHeardUnderItsOwnIdentifierAndItsLocalName)
{
    constexpr std::uint32_t kOwnSession = 77;
    const klhelper::ParticipantIdentifier own = m_pair->serverIdentity;
    const klhelper::ParticipantIdentifier localName(own.GetHigh(), kOwnSession);
    m_pair->client.connectParam->sessionID = kOwnSession;
    m_pair->Open(false, localName);
    ASSERT_EQ(Next(200).GetCommandType(), 200);
    Send(
        200, [](BCommand&) {}, own);
    ASSERT_EQ(Next(201).GetCommandType(), 201);
    // The roots' listing under the local name reaches the pane as well.
    Send(
        201, [](BCommand& command) { command.AddParam(2, std::wstring()); }, localName);
    RecordingClientWindow::Listing roots;
    ASSERT_TRUE(m_pair->window->WaitForListing("", roots));

    const auto thread = std::dynamic_pointer_cast<CFileTransferThread>(m_pair->operations);
    ASSERT_TRUE(thread);
    const klhelper::ParticipantIdentifier otherMachine(own.GetHigh() + 1, kOwnSession);
    const klhelper::ParticipantIdentifier otherParticipant(own.GetHigh(), own.GetLow() + 1);
    const auto options = m_pair->client.manager->GetOrCreateParticipantOptions(localName)
                             ->GetClassicalFileTransferOptions();
    const struct
    {
        klhelper::ParticipantIdentifier named;
        klhelper::ParticipantIdentifier sender;
        bool heard;
    } cases[] = {
        {localName, localName, true},
        {localName, own, true},
        {localName, otherParticipant, true},
        {localName, otherMachine, false},
        {own, own, true},
        {own, localName, true},
        {own, otherParticipant, false},
        {own, otherMachine, false},
        {localName, klhelper::ParticipantIdentifier(), false},
    };
    for (const auto& each : cases)
    {
        options->SetParticipantIdentifier(each.named);
        EXPECT_EQ(thread->IsFromPartner(each.sender), each.heard)
            << each.named.ToInt64() << " hearing " << each.sender.ToInt64();
    }
    options->SetParticipantIdentifier(localName);
}

}  // namespace
}  // namespace kldatatransceiver
