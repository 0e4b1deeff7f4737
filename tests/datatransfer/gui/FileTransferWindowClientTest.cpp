#include "datatransfer/gui/FileTransferWindowClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

#include "app/text/TranslateStringID.h"
#include "core/bytes/PropertyValue.h"
#include "core/logging/LogFormat.h"
#include "core/text/TextConversion.h"
#include "datatransfer/gui/DataTransceiverManagerGUI.h"
#include "datatransfer/gui/FileTransferClientMediator.h"
#include "datatransfer/gui/FiletransferController.h"
#include "datatransfer/gui/transferlog/FileTransferLogLine.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/menus/WindowsMenu.h"
#include "platform/application/windows/views/ViewDescription.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/datatransfer/filetransfer/ClassicSessionPair.h"
#include "tests/support/TempDir.h"

namespace klgui
{
namespace
{
namespace fs = std::filesystem;
using Record = klhelper::WIN32_FIND_DATA;

Record Item(const std::wstring& name, std::uint32_t attributes, std::uint32_t reserved = 0,
            std::uint64_t size = 0)
{
    Record record = klhelper::CFileManager::MakeFindData(name, false, false, false, size, 0);
    record.dwFileAttributes = attributes;
    record.dwReserved0 = reserved;
    return record;
}

std::vector<std::string> Texts(const std::vector<FileTableEntry>& rows)
{
    std::vector<std::string> texts;
    for (const auto& row : rows)
    {
        texts.push_back(klhelper::WStringToUtf8(row.name) + " " +
                        klhelper::WStringToUtf8(row.type));
    }
    return texts;
}

TEST(FileTransferWindowClientTest, StartFoldersAreFoundAndSavedByThePartnersKey)
{
    const std::vector<std::wstring> saved = {L"77?/x|/y", L"123?/no-bar", L"123?/Users/a|/home/b",
                                             L"-1?/big|/id"};
    const struct
    {
        std::uint32_t partner;
        std::wstring local;
        std::wstring remote;
    } reads[] = {
        {123, L"/Users/a", L"/home/b"},  // the entry without "|" is passed over
        {77, L"/x", L"/y"},
        {4294967295u, L"/big", L"/id"},  // the key as a signed number
        {5, L"", L""},
    };
    for (const auto& r : reads)
    {
        const auto folders = FileTransferWindowClient::GetStartDirectories(saved, r.partner);
        EXPECT_EQ(folders.first, r.local) << r.partner;
        EXPECT_EQ(folders.second, r.remote) << r.partner;
    }
    // In place for a known partner, appended for a new one; a local folder
    // with "|" is kept as the roots, a "?" in a folder never moves the key.
    EXPECT_EQ(FileTransferWindowClient::SaveStartDirectories(saved, 77, L"/a?b", L"/c"),
              (std::vector<std::wstring>{L"77?/a?b|/c", L"123?/no-bar", L"123?/Users/a|/home/b",
                                         L"-1?/big|/id"}));
    EXPECT_EQ(FileTransferWindowClient::SaveStartDirectories({L"1?/x|/y"}, 9, L"/l|r", L"/r"),
              (std::vector<std::wstring>{L"1?/x|/y", L"9?|/r"}));
    const auto back = FileTransferWindowClient::GetStartDirectories(
        FileTransferWindowClient::SaveStartDirectories({}, 77, L"/a?b", L"/c|d"), 77);
    EXPECT_EQ(back.first, L"/a?b");
    EXPECT_EQ(back.second, L"/c|d");
}

TEST(FileTransferWindowClientTest, RemoteRowsShowTheirKindsWithUpwardsFirst)
{
    const std::string folderText =
        klhelper::WStringToUtf8(TranslateStringID(L"IDS_FT_STRING_FOLDER"));
    const struct
    {
        const char* name;
        std::string folder;
        std::vector<Record> records;
        std::vector<std::string> rows;
    } cases[] = {
        {"roots: no upwards row",
         "",
         {Item(L"C:\\", 0x2000000), Item(L"/", 0x2000000)},
         {"/ Root", "C:/ Root"}},
        {"a folder",
         "/a/",
         {Item(L"zeta.txt", 0x80, 0, 12800), Item(L"docs", 0x10), Item(L"Home", 0x10, 1),
          Item(L"both", 0x2000010), Item(L"C:\\Temp", 0x10)},
         {".. " + folderText, "both " + folderText, "C:/Temp " + folderText, "docs " + folderText,
          "Home SpecialFolder", "zeta.txt File"}},
        {"an empty folder", "/a/", {}, {".. " + folderText}},
        {"empty roots", "", {}, {".. " + folderText}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Texts(FileTransferWindowClient::RemoteRows(c.folder, c.records)), c.rows);
    }
    const auto rows =
        FileTransferWindowClient::RemoteRows("/a/", {Item(L"notes.txt", 0x80, 0, 12800)});
    EXPECT_EQ(rows[1].Text(), "notes.txt | File | 12.50 KiB | ");
}

TEST(FileTransferWindowClientTest, ALogLineBeginsWithTheLocalTime)
{
    std::tm morning{};
    morning.tm_year = 124;
    morning.tm_mon = 4;
    morning.tm_mday = 1;
    morning.tm_hour = 9;
    morning.tm_min = 5;
    morning.tm_sec = 3;
    morning.tm_isdst = -1;
    EXPECT_EQ(TimeStampedLogLine(L"Copied", std::mktime(&morning)), L"09:05:03 Copied\n");
}

// Answers each question with the next scripted button index and notes it.
struct ScriptedQuestions
{
    std::deque<int> answers;
    std::vector<FileTransferQuestion> asked;
    int operator()(const FileTransferQuestion& question)
    {
        asked.push_back(question);
        if (answers.empty())
        {
            return -1;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

TEST(FileTransferWindowClientTest, EveryQuestionMapsItsButtonsToDecisions)
{
    auto script = std::make_shared<ScriptedQuestions>();
    FileTransferWindowClient::Environment environment;
    environment.questions = [script](const FileTransferQuestion& q) { return (*script)(q); };
    const auto logic = FileTransferWindowClient::CreateWith({}, environment);
    const auto exists = [&] { return logic->AskFileExists("f", 1, 2, L"", L"t", "/r/", "/l/"); };
    const struct
    {
        const char* name;
        std::function<std::uint32_t()> ask;
        std::vector<int> answers;
        std::uint32_t decision;
        std::vector<int> buttons;
    } cases[] = {
        {"exists: skip", exists, {0}, 5, {6, 2, 5, 11}},
        {"exists: cancel", exists, {1}, 6, {6, 2, 5, 11}},
        {"exists: overwrite", exists, {2}, 1, {6, 2, 5, 11}},
        {"exists: no answer", exists, {-1}, 5, {6, 2, 5, 11}},
        {"file error with a choice: skip",
         [&] { return logic->AskFileError(0, "f", "/l", 13, true); },
         {1},
         5,
         {2, 6}},
        {"file error with a choice: cancel",
         [&] { return logic->AskFileError(2, "f", "/l", 28, true); },
         {0},
         6,
         {2, 6}},
        {"file error without a choice",
         [&] { return logic->AskFileError(1, "f", "/l", 5, false); },
         {0},
         6,
         {2}},
        {"remote error: skip",
         [&] { return logic->AskRemoteError("f", "/r", 11, 2); },
         {1},
         5,
         {2, 6}},
        {"remote error: cancel",
         [&] { return logic->AskRemoteError("f", "/r", 3, 2); },
         {0},
         6,
         {2, 6}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        script->asked.clear();
        script->answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(c.ask(), c.decision);
        ASSERT_EQ(script->asked.size(), 1u);
        EXPECT_EQ(script->asked[0].buttonKinds, c.buttons);
    }
    // An unknown time shows the unknown-date text.
    script->asked.clear();
    script->answers = {0};
    exists();
    EXPECT_NE(script->asked[0].text.find(TranslateStringID(L"IDS_FT_UNKNOWN_DATE2")),
              std::wstring::npos);
    // A remote error without a path shows its reason alone.
    script->asked.clear();
    script->answers = {1};
    logic->AskRemoteError("", "", 10, 0);
    EXPECT_EQ(script->asked[0].text, TranslateStringID(L"IDS_FT_MSG_RESUME"));
    // "Overwrite all" answers every later question without a box.
    script->asked.clear();
    script->answers = {3};
    EXPECT_EQ(exists(), 1u);
    EXPECT_EQ(exists(), 1u);
    EXPECT_EQ(exists(), 1u);
    EXPECT_EQ(script->asked.size(), 1u);
}

// An outgoing session as the window logic uses it.
class WindowSession : public CServerClientBaseGUI
{
public:
    using CServerClientBaseGUI::CServerClientBaseGUI;
    int GetEndpointSide() const override { return 2; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }
};

std::string Content(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string English(const wchar_t* id)
{
    return klhelper::WStringToUtf8(TranslateStringID(id));
}

// The window logic with its window against a real client and server thread
// pair: the partner's folder "remote" and the local folder "local" under a
// temporary folder; questions and the new folder's name are scripted.
class FileTransferWindowTest : public ::testing::Test
{
protected:
    FileTransferWindowTest()
    {
        fs::create_directories(m_remote / "docs");
        fs::create_directories(m_local);
        std::ofstream(m_remote / "a.txt") << "abc";
        std::ofstream(m_remote / "my b.txt") << std::string(5000, 'b');
        std::ofstream(m_local / "up.txt") << "upwards";
        m_pair->client.connectParam->partnerID = 123;
        m_session->SetPseudoSocket(m_pair->client.socket);
        FileTransferWindowClient::Environment environment;
        environment.questions = [this](const FileTransferQuestion& question)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_script(question);
        };
        environment.progressTimer = false;
        environment.folderName = [this](std::int64_t, const std::wstring& prompt)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_prompts.push_back(prompt);
            return m_folderName;
        };
        m_logic = FileTransferWindowClient::CreateWith(m_session, environment);
    }
    ~FileTransferWindowTest() override { m_logic->Close(); }

    void Open()
    {
        ASSERT_TRUE(m_logic->InitiateSession(
            m_pair->serverIdentity,
            std::dynamic_pointer_cast<IDataTransceiverManagerGUI>(m_manager)));
        m_logic->ShowWindow();
        m_window = m_logic->GetWindow();
        ASSERT_TRUE(m_window);
        m_number = std::to_string(m_window->GetNumber());
    }

    // A listing requested while another is on its way may be answered by
    // that one's reply (the thread's rule): the user types again.
    void BrowseRemote(const fs::path& folder)
    {
        ASSERT_TRUE(kltest::WaitUntil(
            [&]
            {
                m_window->EditTextField("Remote folder", folder.string());
                return kltest::WaitUntil(
                    [&] { return m_logic->GetCurrentRemoteDirectory() == folder.string() + "/"; },
                    std::chrono::milliseconds(500));
            }));
    }

    void BrowseLocal(const fs::path& folder)
    {
        ASSERT_TRUE(m_window->EditTextField("Local folder", folder.string()));
        ASSERT_TRUE(kltest::WaitUntil(
            [&] { return m_logic->GetCurrentLocalDirectory() == folder.string(); }));
    }

    // "<verb> <window> <rest>" on the window's command line.
    bool Line(const std::string& verb, const std::string& rest)
    {
        return klplatform::HandleWindowCommandLine(verb + " " + m_number + " " + rest).acted;
    }

    // The names of a table's rows, in order.
    std::vector<std::string> Rows(const std::string& table) const
    {
        std::vector<std::string> rows;
        for (std::size_t index = 1;; ++index)
        {
            const auto row = m_window->GetLabel(table + " " + std::to_string(index));
            if (!row)
            {
                return rows;
            }
            rows.push_back(row->substr(0, row->find(" | ")));
        }
    }

    std::vector<std::string> AskedTexts()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> texts;
        for (const auto& question : m_script.asked)
        {
            texts.push_back(klhelper::WStringToUtf8(question.text));
        }
        m_script.asked.clear();
        return texts;
    }

    void Answer(std::deque<int> answers)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_script.answers = std::move(answers);
    }

    // Whether any line of the window's log (not only the newest, which the
    // printed label carries) holds the English text, up to its first
    // placeholder, and `detail`.
    bool LogShows(const wchar_t* id, const std::string& detail = std::string())
    {
        const std::string text = English(id);
        const std::string fixed = text.substr(0, text.find('%'));
        std::istringstream lines(WholeLog(m_window->GetContentView()->DescribeTree()));
        for (std::string line; std::getline(lines, line);)
        {
            if (line.find(fixed) != std::string::npos && line.find(detail) != std::string::npos)
            {
                return true;
            }
        }
        return false;
    }
    static std::string WholeLog(const klplatform::ViewDescription& view)
    {
        if (view.name == "Log")
        {
            return view.text;
        }
        std::string found;
        for (const auto& child : view.children)
        {
            found += WholeLog(child);
        }
        return found;
    }

    kltest::TempDir m_temp;
    const fs::path m_remote = fs::path(m_temp.Path()) / "remote";
    const fs::path m_local = fs::path(m_temp.Path()) / "local";
    const std::shared_ptr<kldatatransceiver::DataTransceiverManager> m_manager =
        std::dynamic_pointer_cast<kldatatransceiver::DataTransceiverManager>(
            DataTransceiverManagerGUI::Create(1));
    kltest::InstalledClassicPair m_pair{0, true, m_manager};
    const std::shared_ptr<WindowSession> m_session =
        std::make_shared<WindowSession>(m_pair->client.connectParam);
    std::mutex m_mutex;
    ScriptedQuestions m_script;
    std::vector<std::wstring> m_prompts;
    std::optional<std::wstring> m_folderName;
    std::shared_ptr<FileTransferWindowClient> m_logic;
    std::shared_ptr<klplatform::HeadlessWindow> m_window;
    std::string m_number;
};

TEST_F(FileTransferWindowTest, TheWindowBrowsesThePartnerAndAFileTransferSessionEndsWithIt)
{
    m_pair->client.connectParam->connectionMode = 5;
    EXPECT_FALSE(m_logic->HasWindow());
    Open();
    EXPECT_FALSE(m_logic->InitiateSession(
        m_pair->serverIdentity, std::dynamic_pointer_cast<IDataTransceiverManagerGUI>(m_manager)));
    // The partner's roots arrive as rows; then a folder typed in the field.
    ASSERT_TRUE(kltest::WaitUntil([&] { return m_window->GetLabel("Remote 1").has_value(); }));
    EXPECT_EQ(m_window->GetLabel("Remote 1")->substr(0, 7), "/ | Roo");
    BrowseRemote(m_remote);
    // The rows of the folder, ".." first (read at once: a late reply to an
    // earlier request may still replace them).
    ASSERT_TRUE(kltest::WaitUntil([&] { return Rows("Remote").size() == 4; }));
    if (m_logic->GetCurrentRemoteDirectory() == m_remote.string() + "/")
    {
        EXPECT_EQ(Rows("Remote"), (std::vector<std::string>{"..", "a.txt", "docs", "my b.txt"}));
    }
    // The local side: the roots without a saved folder, below "..".
    EXPECT_EQ(m_logic->GetCurrentLocalDirectory(), "");
    EXPECT_EQ(m_window->GetLabel("Local 2")->substr(0, 8), "/ | Root");
    ASSERT_TRUE(Line("press", "Remote up"));
    ASSERT_TRUE(kltest::WaitUntil(
        [&] { return m_logic->GetCurrentRemoteDirectory() == m_temp.Path() + "/"; }));

    // Closing ends the session of mode 5 and keeps the folders.
    m_logic->Close();
    EXPECT_FALSE(m_logic->HasWindow());
    EXPECT_TRUE(m_pair->client.socket->IsClosed());
    m_logic->Close();
    const auto settings = klshared::GetUserSettings();
    if (settings)
    {
        const auto value = settings->GetPropertyValue(L"FT_Start_Directories");
        ASSERT_EQ(value.Kind(), klhelper::PropertyKindStringVector);
        EXPECT_EQ(FileTransferWindowClient::GetStartDirectories(
                      boost::get<std::vector<std::wstring>>(value), 123)
                      .second,
                  klhelper::Utf8ToWString(fs::path(m_temp.Path()).string() + "/"));
    }
}

// The shown window is listed in the application's Windows menu under its
// title, and its title bar's close button takes it off again.
TEST_F(FileTransferWindowTest, TheShownWindowIsInTheWindowsMenuUntilItCloses)
{
    Open();
    const std::int64_t number = m_window->GetNumber();
    const klplatform::WindowsMenuListing listing = klplatform::ListWindowsMenu();
    const auto entry =
        std::find_if(listing.windows.begin(), listing.windows.end(),
                     [number](const auto& listed) { return listed.first == number; });
    ASSERT_NE(entry, listing.windows.end());
    EXPECT_EQ(entry->second, m_window->GetTitle());
    EXPECT_FALSE(entry->second.empty());

    ASSERT_TRUE(klplatform::HandleWindowCommandLine("close " + m_number).acted);
    EXPECT_FALSE(m_logic->HasWindow());
    EXPECT_FALSE(klplatform::IsInWindowsMenu(number));
}

// A request the thread refuses while a transfer runs is not started and
// says so; the running transfer keeps its progress window.
TEST_F(FileTransferWindowTest, ARefusedDownloadLeavesTheRunningOneItsProgressWindow)
{
    std::ofstream(m_remote / "big.bin") << std::string(81920 * 8, 'x');
    Open();
    BrowseRemote(m_remote);
    BrowseLocal(m_local);
    // The partner's packages are held back: the download keeps running. The
    // pair's delivery thread may still run the filter after the test: it
    // shares its count.
    const auto packages = std::make_shared<std::atomic<int>>(0);
    m_pair->DropToClient([packages](const klhelper::BCommand& command)
                         { return command.GetCommandType() == 206 && ++*packages > 1; });
    m_logic->DownloadFiles({"big.bin"});
    ASSERT_TRUE(kltest::WaitUntil([&] { return *packages > 1; }));
    const auto running = m_logic->GetProgressDialog();
    ASSERT_TRUE(running);
    EXPECT_TRUE(running->GetWindow());
    m_logic->DownloadFiles({"big.bin"});
    m_logic->UploadFiles({"x"});
    EXPECT_EQ(m_logic->GetProgressDialog(), running);
    EXPECT_TRUE(LogShows(L"IDS_FT_LOG_REQUEST_BUSY"));
    m_logic->Close();
    EXPECT_FALSE(running->GetWindow());
}

// A press while the partner's listing is still awaited is not lost: it
// goes out once the thread is idle again, once.
TEST_F(FileTransferWindowTest, APressWhileAListingIsAwaitedRunsOnceTheListingArrives)
{
    Open();
    BrowseRemote(m_remote);
    BrowseLocal(m_local);
    ASSERT_TRUE(Line("select", "Remote a.txt"));
    // Shared with the pair's delivery thread, which may outlive the test.
    const auto holdListings = std::make_shared<std::atomic<bool>>(true);
    const auto held = std::make_shared<std::atomic<int>>(0);
    m_pair->DropToClient(
        [holdListings, held](const klhelper::BCommand& command)
        { return *holdListings && command.GetCommandType() == 201 && ++*held > 0; });
    ASSERT_TRUE(Line("press", "Remote refresh"));
    ASSERT_TRUE(kltest::WaitUntil([&] { return *held > 0; }));
    ASSERT_TRUE(Line("press", "Download"));
    EXPECT_FALSE(m_logic->IsTransferRunning());
    EXPECT_TRUE(LogShows(L"IDS_FT_LOG_REQUEST_WAITS"));
    EXPECT_FALSE(fs::exists(m_local / "a.txt"));
    // The listing's answer arrives: the download follows.
    *holdListings = false;
    ASSERT_TRUE(Line("press", "Remote refresh"));
    ASSERT_TRUE(kltest::WaitUntil([&] { return Content(m_local / "a.txt") == "abc"; }));
    ASSERT_TRUE(kltest::WaitUntil([&] { return !m_logic->IsTransferRunning(); }));
    EXPECT_TRUE(LogShows(L"IDS_FT_LOG_DOWNLOAD_FILE", "a.txt"));
}

// A transfer that ends while the local listing still runs refreshes the
// folder: the running listing is stopped and waited for without the lock
// its reports take (two ends in a row: the second meets the first's
// listing of a large folder halfway).
TEST_F(FileTransferWindowTest, ATransferEndingDuringALocalListingRefreshesTheFolder)
{
    constexpr int kFiles = 4000;
    for (int index = 0; index < kFiles; ++index)
    {
        std::ofstream(m_local / ("f" + std::to_string(index)));
    }
    Open();
    BrowseLocal(m_local);
    m_logic->OnTransferEnded(0);
    m_logic->OnTransferEnded(0);
    std::ofstream(m_local / "late.txt") << "late";
    ASSERT_TRUE(Line("press", "Local refresh"));
    // By name: "..", the files, "late.txt", "up.txt" (read row by row, the
    // whole table's print is too long to take for each).
    const auto row = [&](int index)
    { return m_window->GetLabel("Local " + std::to_string(index)).value_or(""); };
    ASSERT_TRUE(kltest::WaitUntil([&] { return row(kFiles + 2).rfind("late.txt |", 0) == 0; }));
    EXPECT_EQ(row(kFiles + 3).substr(0, 8), "up.txt |");
    EXPECT_EQ(row(kFiles + 4), "");
}

// The user selects rows on the window's command line and presses the
// buttons: Download fetches the partner's selected files, Upload sends the
// local ones, Remote delete removes the partner's after a confirmation;
// rows not shown take no selection, and a listing of another folder clears
// it.
TEST_F(FileTransferWindowTest, SelectedRowsAreDownloadedUploadedAndDeletedByTheButtons)
{
    Open();
    BrowseRemote(m_remote);
    ASSERT_TRUE(kltest::WaitUntil([&] { return Rows("Remote").size() == 4; }));
    BrowseLocal(m_local);

    // Rows: "..", "a.txt", "docs", "my b.txt".
    EXPECT_FALSE(Line("select", "Remote 9"));
    EXPECT_FALSE(Line("select", "Remote missing.txt"));
    EXPECT_FALSE(Line("select", "Elsewhere a.txt"));
    EXPECT_TRUE(Line("select", "Remote docs"));
    EXPECT_TRUE(Line("select", "Remote 2"));  // replaces "docs"
    EXPECT_TRUE(Line("select", "Remote + my b.txt"));
    EXPECT_EQ(m_logic->GetController()->GetSelection("Remote"),
              (std::vector<std::string>{"a.txt", "my b.txt"}));
    const std::string second = m_window->GetLabel("Remote 2").value_or("");
    EXPECT_EQ(second.substr(0, 5), "a.txt");
    EXPECT_EQ(second.substr(second.size() - 11), " (selected)");
    EXPECT_EQ(m_window->GetLabel("Remote 3")->find("(selected)"), std::string::npos);

    // One press: a request the thread cannot take yet follows later.
    ASSERT_TRUE(Line("press", "Download"));
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            return !m_logic->IsTransferRunning() && Content(m_local / "a.txt") == "abc" &&
                   Content(m_local / "my b.txt") == std::string(5000, 'b');
        }));

    EXPECT_TRUE(Line("select", "Local up.txt"));
    ASSERT_TRUE(Line("press", "Upload"));
    ASSERT_TRUE(kltest::WaitUntil([&] { return Content(m_remote / "up.txt") == "upwards"; }));
    ASSERT_TRUE(kltest::WaitUntil([&] { return !m_logic->IsTransferRunning(); }));

    // Remote delete asks first: Cancel keeps the file, Delete removes it.
    EXPECT_TRUE(Line("select", "Remote a.txt"));
    AskedTexts();
    Answer({1});
    ASSERT_TRUE(Line("press", "Remote delete"));
    const auto asked = AskedTexts();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0],
              klhelper::WStringToUtf8(
                  (klhelper::LogFormat(TranslateStringID(L"IDS_FT_ASK_DELETE_ITEMS")) % 1u).Str()));
    Answer({0});
    ASSERT_TRUE(Line("press", "Remote delete"));
    ASSERT_TRUE(kltest::WaitUntil([&] { return !fs::exists(m_remote / "a.txt"); }));
    EXPECT_TRUE(fs::exists(m_remote / "my b.txt"));

    // Another folder clears the pane's selection.
    EXPECT_TRUE(Line("select", "Local up.txt"));
    ASSERT_TRUE(Line("press", "Local up"));
    ASSERT_TRUE(kltest::WaitUntil([&] { return m_logic->GetCurrentLocalDirectory() != m_local; }));
    EXPECT_TRUE(m_logic->GetController()->GetSelection("Local").empty());
}

// Each button checks its request first and says why it refuses one; the
// ".." row and the roots are never transferred or deleted.
TEST_F(FileTransferWindowTest, TheButtonsRefuseWhatCannotBeDoneWithTheirMessages)
{
    Open();
    ASSERT_TRUE(kltest::WaitUntil([&] { return Rows("Local").size() >= 2; }));
    const auto pressed = [&](const std::string& button)
    {
        AskedTexts();
        EXPECT_TRUE(Line("press", button));
        return AskedTexts();
    };
    using Messages = std::vector<std::string>;
    // Nothing selected; the partner at its roots; this side at its roots.
    EXPECT_EQ(pressed("Upload"), Messages{English(L"IDS_FT_EMPTY_LOCAL_SELECTION")});
    EXPECT_TRUE(Line("select", "Local 2"));
    EXPECT_EQ(pressed("Upload"), Messages{English(L"IDS_FT_INVALID_REMOTE_SELECTION")});
    BrowseRemote(m_remote);
    EXPECT_EQ(pressed("Upload"), Messages{English(L"IDS_FT_EMPTY_LOCAL_DESTINATION")});
    EXPECT_TRUE(Line("select", "Remote a.txt"));
    EXPECT_EQ(pressed("Download"), Messages{English(L"IDS_FT_EMPTY_LOCAL_DESTINATION")});

    // "..", alone, is deleted by nobody and asks nothing.
    BrowseLocal(m_local);
    EXPECT_TRUE(Line("select", "Remote .."));
    EXPECT_EQ(pressed("Remote delete"), Messages{});
    EXPECT_TRUE(Line("select", "Local .."));
    EXPECT_EQ(pressed("Local delete"), Messages{});
    // With a file, ".." is refused once and the file still travels; a
    // folder travels with its content.
    EXPECT_TRUE(Line("select", "Remote + a.txt"));
    EXPECT_TRUE(Line("select", "Remote + docs"));
    std::ofstream(m_remote / "docs" / "inner.txt") << "inner";
    EXPECT_EQ(pressed("Download"), Messages{English(L"IDS_FT_NO_DRIVES_TRANSFER")});
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            return Content(m_local / "a.txt") == "abc" &&
                   Content(m_local / "docs" / "inner.txt") == "inner" &&
                   !m_logic->IsTransferRunning();
        }));
}

// A double-click ("open") on a folder browses into it, on ".." goes up and
// on a file does nothing; a row not shown is refused.
TEST_F(FileTransferWindowTest, OpeningARowBrowsesFoldersAndGoesUp)
{
    fs::create_directories(m_local / "sub");
    Open();
    BrowseRemote(m_remote);
    BrowseLocal(m_local);
    ASSERT_TRUE(Line("open", "Local sub"));
    ASSERT_TRUE(kltest::WaitUntil(
        [&] { return m_logic->GetCurrentLocalDirectory() == (m_local / "sub").string(); }));
    ASSERT_TRUE(Line("open", "Local .."));
    ASSERT_TRUE(
        kltest::WaitUntil([&] { return m_logic->GetCurrentLocalDirectory() == m_local.string(); }));
    ASSERT_TRUE(kltest::WaitUntil([&] { return Rows("Local").size() == 3; }));
    const std::string before = m_logic->GetCurrentLocalDirectory();
    EXPECT_TRUE(Line("open", "Local up.txt"));
    EXPECT_EQ(m_logic->GetCurrentLocalDirectory(), before);
    EXPECT_FALSE(Line("open", "Local missing"));

    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            Line("open", "Remote docs");
            return kltest::WaitUntil(
                [&] {
                    return m_logic->GetCurrentRemoteDirectory() ==
                           (m_remote / "docs").string() + "/";
                },
                std::chrono::milliseconds(500));
        }));
    ASSERT_TRUE(
        kltest::WaitUntil([&] { return Rows("Remote") == std::vector<std::string>{".."}; }));
    ASSERT_TRUE(Line("open", "Remote .."));
    ASSERT_TRUE(kltest::WaitUntil(
        [&] { return m_logic->GetCurrentRemoteDirectory() == m_remote.string() + "/"; }));
}

// New folders on both sides take their name from the input box; a local
// deletion asks first and logs each item.
TEST_F(FileTransferWindowTest, NewFoldersAndLocalDeletion)
{
    Open();
    BrowseRemote(m_remote);
    BrowseLocal(m_local);
    struct Case
    {
        const char* name;
        std::optional<std::wstring> typed;
        bool made;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"cancelled", std::nullopt, false, {}},
        {"256 characters", std::wstring(256, L'n'), false, {"Folder name is too long."}},
        {"255 characters", std::wstring(255, L'n'), true, {}},
        {"a name", std::wstring(L"made"), true, {}},
        {"the name of a file",
         std::wstring(L"up.txt"),
         false,
         {"The folder could not be created."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_folderName = c.typed;
        AskedTexts();
        ASSERT_TRUE(Line("press", "Local new folder"));
        EXPECT_EQ(AskedTexts(), c.messages);
        if (c.typed)
        {
            std::error_code error;
            EXPECT_EQ(fs::is_directory(m_local / klhelper::WStringToUtf8(*c.typed), error), c.made);
        }
    }
    EXPECT_EQ(m_prompts.back(), TranslateStringID(L"IDS_FT_TOOLTIP_NEW_FOLDER"));
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            const auto rows = Rows("Local");
            return std::find(rows.begin(), rows.end(), "made") != rows.end();
        }));
    m_folderName = L"far";
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            if (!fs::exists(m_remote / "far"))
            {
                Line("press", "Remote new folder");
            }
            return kltest::WaitUntil([&] { return fs::is_directory(m_remote / "far"); },
                                     std::chrono::milliseconds(500));
        }));

    // Local delete: Cancel keeps both, Delete removes them with a line each.
    std::ofstream(m_local / "made" / "inside.txt") << "x";
    EXPECT_TRUE(Line("select", "Local made"));
    EXPECT_TRUE(Line("select", "Local + up.txt"));
    Answer({1});
    ASSERT_TRUE(Line("press", "Local delete"));
    EXPECT_EQ(
        AskedTexts(),
        std::vector<std::string>{klhelper::WStringToUtf8(
            (klhelper::LogFormat(TranslateStringID(L"IDS_FT_ASK_DELETE_ITEMS")) % 2u).Str())});
    EXPECT_TRUE(fs::exists(m_local / "made" / "inside.txt"));
    Answer({0});
    ASSERT_TRUE(Line("press", "Local delete"));
    EXPECT_FALSE(fs::exists(m_local / "made"));
    EXPECT_FALSE(fs::exists(m_local / "up.txt"));
    // The log line reaches the window through the main thread, after the
    // files are gone; a late answer to a repeated remote request may have
    // written a newer line since.
    EXPECT_TRUE(
        kltest::WaitUntil([&] { return LogShows(L"IDS_FT_LOG_DELETE_LOCAL_FILE", "up.txt"); }));
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            const auto rows = Rows("Local");
            return std::find(rows.begin(), rows.end(), "up.txt") == rows.end();
        }));
}

// Refreshes of the local folder from two threads at once (a deletion's and
// a folder change's) list it one after the other: rows mixed from two
// listings lost some, and a lost row left the selection.
TEST_F(FileTransferWindowTest, LocalListingsFromTwoThreadsDoNotMix)
{
    Open();
    BrowseLocal(m_local);
    for (int i = 0; i < 40; ++i)
    {
        std::ofstream(m_local / ("many-" + std::to_string(i) + ".txt")) << i;
    }
    const std::string folder = m_local.string();
    const auto refreshes = [&]
    {
        for (int round = 0; round < 20; ++round)
        {
            m_logic->NavigateToLocalPath(folder);
        }
    };
    std::thread other(refreshes);
    refreshes();
    other.join();
    m_logic->NavigateToLocalPath(folder);
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            const auto rows = Rows("Local");
            return std::count_if(rows.begin(), rows.end(),
                                 [](const std::string& row)
                                 { return row.rfind("many-", 0) == 0; }) == 40;
        }));
    // A selection lives through such refreshes: no listing drops its rows.
    EXPECT_TRUE(Line("select", "Local many-0.txt"));
    EXPECT_TRUE(Line("select", "Local + many-39.txt"));
    std::thread again(refreshes);
    refreshes();
    again.join();
    m_logic->NavigateToLocalPath(folder);
    const auto selectedRows = [&]
    {
        int selected = 0;
        for (std::size_t index = 1;; ++index)
        {
            const auto row = m_window->GetLabel("Local " + std::to_string(index));
            if (!row)
            {
                return selected;
            }
            selected += row->find("(selected)") != std::string::npos;
        }
    };
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            const auto rows = Rows("Local");
            return std::count_if(rows.begin(), rows.end(),
                                 [](const std::string& row)
                                 { return row.rfind("many-", 0) == 0; }) == 40;
        }));
    EXPECT_EQ(selectedRows(), 2);
}

// The window without its logic: the folders read as none, so a transfer is
// refused; a local deletion still works and logs nothing.
TEST(FiletransferControllerTest, WithoutTheWindowLogicTheFoldersAreNone)
{
    kltest::TempDir temp;
    const fs::path file = fs::path(temp.Path()) / "f.txt";
    std::ofstream(file) << "f";
    std::vector<std::wstring> messages;
    FiletransferController::Asking asking;
    asking.question = [&messages](const FileTransferQuestion& question)
    {
        messages.push_back(question.text);
        return 0;
    };
    auto mediator = std::make_shared<FileTransferClientMediator>(
        std::weak_ptr<IFileTransferClientWindowOperations>());
    const auto controller = FiletransferController::Create("Alone", mediator, asking);
    EXPECT_FALSE(mediator->CurrentRemoteDirectory());
    FileTableEntry row;
    row.name = L"a.txt";
    controller->FoundRemoteFiles({row, FileTableEntry::NavigateUpwardsEntry()}, "/p/");
    EXPECT_EQ(controller->GetWindow()->GetLabel("Remote 1").value_or("").substr(0, 2), "..");
    ASSERT_TRUE(controller->SelectRow("Remote", "a.txt", false));
    controller->OnButtonRemoteDownload();
    EXPECT_EQ(messages,
              std::vector<std::wstring>{TranslateStringID(L"IDS_FT_INVALID_REMOTE_SELECTION")});
    // A path that is gone already is no failure.
    EXPECT_TRUE(
        mediator->DeleteLocalFiles({file.string(), (fs::path(temp.Path()) / "gone").string()}));
    EXPECT_FALSE(fs::exists(file));
}

// ".." stays first whatever the key and direction; the rest sort by the key
// alone, names without regard to case.
TEST(FiletransferControllerTest, TheSortKeepsUpwardsFirst)
{
    const auto entry = [](const wchar_t* name, std::uint64_t size, std::int64_t date)
    {
        FileTableEntry row;
        row.name = name;
        row.type = L"File";
        row.hasSize = true;
        row.size = size;
        row.modified = date;
        return row;
    };
    const std::vector<FileTableEntry> rows = {entry(L"b", 1, 30),
                                              FileTableEntry::NavigateUpwardsEntry(),
                                              entry(L"A", 3, 10), entry(L"c", 2, 20)};
    using Key = FileTableSortDescriptor;
    const struct
    {
        FileTableSortDescriptor descriptor;
        std::vector<std::wstring> order;
    } cases[] = {
        {{Key::Name, true}, {L"..", L"A", L"b", L"c"}},
        {{Key::Name, false}, {L"..", L"c", L"b", L"A"}},
        {{Key::Size, true}, {L"..", L"b", L"c", L"A"}},
        {{Key::ModificationDate, false}, {L"..", L"b", L"c", L"A"}},
    };
    for (const auto& c : cases)
    {
        std::vector<FileTableEntry> sorted = rows;
        FileTableSortDescriptor::Sort(sorted, {c.descriptor});
        std::vector<std::wstring> names;
        for (const auto& row : sorted)
        {
            names.push_back(row.name);
        }
        EXPECT_EQ(names, c.order);
    }
    const auto up = FileTableEntry::NavigateUpwardsEntry();
    EXPECT_EQ((FileTableSortDescriptor{Key::Name, false}).Compare(up, up), 0);
}

}  // namespace
}  // namespace klgui
