#include "settings/logheader/LogStartHeader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/asio/io_context.hpp>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/identity/MACAddressSelection.h"
#include "core/identity/MID.h"
#include "core/logging/CLogging.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "settings/logheader/LogHeaderEnvironment.h"
#include "settings/store/Settings.h"
#include "settings/store/SettingsKeys.h"
#include "tests/support/FixedIdentitySource.h"
#include "tests/support/SettingsTestHome.h"

namespace
{

using klhelper::CLogging;
using klhelper::LogStartHeader;
namespace K = klhelper::BaseSettingsKeys;

class FixedEnvironment : public klhelper::LogHeaderEnvironment
{
public:
    std::wstring StartTime() override { return L"2024/05/06 07:08:09.123 (CEST)"; }
    std::wstring MasterServer(klhelper::ISettings& settings) override
    {
        return L"master" + std::to_wstring((settings.GetInt(K::ClientID) & 15) + 1) +
               L".kolmarinth.com";
    }
    std::wstring CPUBrand() override { return L"Test CPU 3000"; }
    std::wstring CPUExtensions() override { return L"AVX2"; }
    std::wstring OSVersion() override { return L"OSX13.4i"; }
    bool Is64BitCapable() override { return is64Bit; }
    std::wstring LocalIPs() override { return L"10.0.0.5,192.168.1.7"; }
    int UserID() override { return 501; }

    bool is64Bit = true;
};

class NoSelection : public klhelper::MACAddressSelection
{
public:
    void SelectAdapters() override {}
};

class FixedMID : public klhelper::MID
{
public:
    FixedMID() : MID(std::make_shared<NoSelection>())
    {
        AddSource(
            std::make_shared<kltest::FixedIdentitySource>(0, L"0x001b63abcdef_SER-1_MacVersion"));
        UpdateAll();
    }
    void ApplyStoredVersion() override {}
    void StoreVersion() override {}
    int GetStoredBetaVersion() override { return 0; }
};

std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line))
    {
        lines.push_back(line);
    }
    return lines;
}

const std::string kBlankLabel(20, ' ');

// The header block that starts at `at`: from the three blank lines to the
// empty line that ends it.
std::vector<std::string> HeaderAt(const std::vector<std::string>& lines, std::size_t at)
{
    std::vector<std::string> header;
    for (std::size_t i = at; i < lines.size(); ++i)
    {
        header.push_back(lines[i]);
        if (lines[i].empty())
        {
            break;
        }
    }
    return header;
}

// The first header block at or after `from`; the number of lines when there
// is none.
std::size_t FindHeader(const std::vector<std::string>& lines, std::size_t from = 0)
{
    for (std::size_t i = from; i + 3 < lines.size(); ++i)
    {
        if (lines[i] == kBlankLabel && lines[i + 1] == kBlankLabel && lines[i + 2] == kBlankLabel &&
            lines[i + 3].rfind("Start:", 0) == 0)
        {
            return i;
        }
    }
    return lines.size();
}

// The process-wide logger in a fresh KL_HOME with its settings connected to a
// machine settings object, and a header whose retries run on a service the
// test drives itself.
class LogStartHeaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_logger.SetPaused(false);
        m_logger.SetLogLevel(klhelper::LogLevelInfo);
        m_logger.SetLoggingEnabled(true);
        m_settings->ConnectLoggingSettings();
        m_settings->SetProperty(K::MaxLogFileSize, 1, false, klhelper::ChangedByUser);
        m_logger.SetMaxFileSize(1048576);
        auto environment = std::make_unique<FixedEnvironment>();
        m_environment = environment.get();
        m_header = LogStartHeader::Create(
            m_logger, [this] { return &m_service; }, std::move(environment));
        // Writes out what the logger buffered before, so that only the
        // test's own lines follow.
        klhelper::Log(L"LogStartHeaderTest set up", klhelper::LogLevelInfo);
    }
    void TearDown() override
    {
        m_header->StopTimer();
        m_logger.SetPaused(false);
        m_logger.SetLoggingEnabled(false);
    }

    // The log directory depends on whether the tests run as root.
    std::string PrimaryPath() const
    {
        return klhelper::WStringToUtf8(m_logger.GetLogDirectory() + CLogging::kPrimaryFileName);
    }
    std::string OldPath() const
    {
        return klhelper::WStringToUtf8(m_logger.GetLogDirectory() + LogStartHeader::kOldFileName);
    }
    static bool IsFile(const std::string& path)
    {
        struct stat status
        {
        };
        return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    }
    // Logs numbered lines of about 200 bytes until `done` holds (checked
    // after each line), then `extra` more; answers how many were logged.
    template <typename Done>
    int LogUntil(const std::string& tag, Done done, int extra)
    {
        const std::wstring filler(150, L'x');
        int count = 0;
        int remaining = -1;
        while (count < 20000 && remaining != 0)
        {
            klhelper::Log(
                klhelper::LogFormat(L"%1% %2% %3%") % klhelper::Utf8ToWString(tag) % count % filler,
                klhelper::LogLevelInfo);
            ++count;
            if (remaining > 0)
            {
                --remaining;
            }
            else if (remaining < 0 && done())
            {
                remaining = extra;
            }
        }
        return count;
    }
    // How often each numbered line of `tag` occurs in the files.
    static std::map<int, int> Occurrences(const std::string& tag,
                                          const std::vector<std::vector<std::string>>& files)
    {
        const std::regex pattern(" " + tag + " ([0-9]+) x+$");
        std::map<int, int> seen;
        for (const auto& lines : files)
        {
            for (const std::string& line : lines)
            {
                std::smatch match;
                if (std::regex_search(line, match, pattern))
                {
                    ++seen[std::stoi(match[1])];
                }
            }
        }
        return seen;
    }
    static void ExpectEachOnce(const std::map<int, int>& seen, int count)
    {
        ASSERT_EQ(static_cast<std::size_t>(count), seen.size());
        for (const auto& entry : seen)
        {
            ASSERT_EQ(1, entry.second) << "line " << entry.first;
        }
        EXPECT_EQ(0, seen.begin()->first);
        EXPECT_EQ(count - 1, seen.rbegin()->first);
    }

    kltest::SettingsTestHome m_home;
    CLogging& m_logger = CLogging::Instance();
    std::shared_ptr<klhelper::Settings> m_settings = std::make_shared<klhelper::Settings>(
        klhelper::kMachineSettingsKind,
        std::vector<std::shared_ptr<klhelper::ISettingsConverter>>{});
    boost::asio::io_context m_service;
    FixedEnvironment* m_environment = nullptr;
    std::shared_ptr<LogStartHeader> m_header;
};

TEST_F(LogStartHeaderTest, HeaderLinesAreLabelledValuesInTheirOrder)
{
    struct Case
    {
        const char* name;
        int addOnChannels;
        bool withMid;
        bool is64Bit;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"everything",
         2,
         true,
         true,
         {kBlankLabel, kBlankLabel, kBlankLabel,
          "Start:              2024/05/06 07:08:09.123 (CEST)", "Version:            15.2.3",
          "ID:                 123456790", "Loglevel:           Warning (200)",
          "AddOn-Channels:     2", "Server:             master7.kolmarinth.com",
          "IC:                 987", "CPU:                Test CPU 3000",
          "CPU extensions:     AVX2", "OS:                 OSX13.4i (64-bit)",
          "IP:                 10.0.0.5,192.168.1.7",
          "MID:                0x001b63abcdef_SER-1_MacVersion", "MIDv:               0",
          "Proxy-Settings:     Type=2 IP=proxy.local:8080 User=alice", "UID:                501",
          ""}},
        {"no add-on channels, no identity, 32-bit",
         0,
         false,
         false,
         {kBlankLabel, kBlankLabel, kBlankLabel,
          "Start:              2024/05/06 07:08:09.123 (CEST)", "Version:            15.2.3",
          "ID:                 123456790", "Loglevel:           Warning (200)",
          "Server:             master7.kolmarinth.com", "IC:                 987",
          "CPU:                Test CPU 3000", "CPU extensions:     AVX2",
          "OS:                 OSX13.4i (32-bit)", "IP:                 10.0.0.5,192.168.1.7",
          "Proxy-Settings:     Type=2 IP=proxy.local:8080 User=alice", "UID:                501",
          ""}},
    };
    m_settings->SetProperty(K::Version, std::wstring(L"15.2.3"), false, klhelper::ChangedByUser);
    m_settings->SetProperty(K::ClientID, 123456790, false, klhelper::ChangedByUser);
    m_settings->SetProperty(K::ClientIC, 987, false, klhelper::ChangedByUser);
    m_settings->SetProperty(K::Proxy_Type, 2, false, klhelper::ChangedByUser);
    m_settings->SetProperty(K::Proxy_IP, std::wstring(L"proxy.local:8080"), false,
                            klhelper::ChangedByUser);
    m_settings->SetProperty(K::ProxyUsername, std::wstring(L"alice"), false,
                            klhelper::ChangedByUser);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_settings->SetProperty(K::AddOnChannels, c.addOnChannels, false, klhelper::ChangedByUser);
        m_environment->is64Bit = c.is64Bit;
        m_logger.SetLogLevel(klhelper::LogLevelWarning);
        const std::size_t before = ReadLines(PrimaryPath()).size();

        m_header->WriteHeader(m_settings, c.withMid ? std::make_shared<FixedMID>() : nullptr);

        const std::vector<std::string> lines = ReadLines(PrimaryPath());
        ASSERT_EQ(before, FindHeader(lines, before));
        EXPECT_EQ(c.expected, HeaderAt(lines, before));
        EXPECT_EQ(c.expected.size(), lines.size() - before);
        // The level in force before the header is back.
        EXPECT_EQ(200, m_logger.GetLevel());
    }
}

TEST_F(LogStartHeaderTest, NoRotationBeforeTheFirstHeader)
{
    const int count = LogUntil(
        "early", [] { return true; }, 6000);
    EXPECT_FALSE(IsFile(OldPath()));
    EXPECT_GT(std::filesystem::file_size(PrimaryPath()), 1048576u);
    ExpectEachOnce(Occurrences("early", {ReadLines(PrimaryPath())}), count);
}

TEST_F(LogStartHeaderTest, AGrownFileMovesAsideAndTheNewFileStartsWithTheHeader)
{
    // An older rotated file is replaced.
    {
        std::ofstream(OldPath()) << "stale old file\n";
    }
    m_header->WriteHeader(m_settings, nullptr);
    const int count = LogUntil(
        "rotating", [&] { return ReadLines(OldPath()).size() > 1; }, 100);

    const std::vector<std::string> oldLines = ReadLines(OldPath());
    const std::vector<std::string> newLines = ReadLines(PrimaryPath());
    EXPECT_EQ(oldLines.end(), std::find(oldLines.begin(), oldLines.end(), "stale old file"));
    EXPECT_GT(std::filesystem::file_size(OldPath()), 1048576u);
    EXPECT_LT(std::filesystem::file_size(PrimaryPath()), 1048576u);
    // The old file holds the earlier lines, the new one begins with the header.
    EXPECT_EQ(1u, Occurrences("rotating", {oldLines}).count(0));
    ASSERT_EQ(0u, FindHeader(newLines));
    EXPECT_EQ("Start:              2024/05/06 07:08:09.123 (CEST)", newLines[3]);
    ExpectEachOnce(Occurrences("rotating", {oldLines, newLines}), count);

    EXPECT_FALSE(m_logger.IsPaused());
    EXPECT_FALSE(m_settings->GetBool(K::Logging_Is_Paused));
    EXPECT_FALSE(m_header->IsRetryPending());
}

TEST_F(LogStartHeaderTest, AFailedMoveIsRetriedWhileLinesAreBuffered)
{
    // A directory in place of the old file cannot be deleted while it holds
    // something.
    std::filesystem::create_directories(OldPath() + "/busy");
    m_header->WriteHeader(m_settings, nullptr);
    const int first = LogUntil(
        "before", [&] { return m_logger.IsPaused(); }, 0);
    ASSERT_TRUE(m_header->IsRetryPending());
    EXPECT_TRUE(m_settings->GetBool(K::Logging_Is_Paused));
    const std::size_t primaryLines = ReadLines(PrimaryPath()).size();

    const int buffered = LogUntil(
        "during", [] { return true; }, 49);
    EXPECT_EQ(primaryLines, ReadLines(PrimaryPath()).size());

    // Still blocked: the retry comes back.
    ASSERT_EQ(1u, m_service.run_one());
    EXPECT_TRUE(m_header->IsRetryPending());
    EXPECT_TRUE(m_logger.IsPaused());

    std::filesystem::remove_all(OldPath());
    ASSERT_EQ(1u, m_service.run_one());
    EXPECT_FALSE(m_header->IsRetryPending());
    EXPECT_FALSE(m_logger.IsPaused());
    EXPECT_FALSE(m_settings->GetBool(K::Logging_Is_Paused));

    const std::vector<std::string> oldLines = ReadLines(OldPath());
    const std::vector<std::string> newLines = ReadLines(PrimaryPath());
    ExpectEachOnce(Occurrences("before", {oldLines, newLines}), first);
    ExpectEachOnce(Occurrences("during", {oldLines, newLines}), buffered);
    EXPECT_EQ(0u, Occurrences("during", {oldLines}).size());
    // The lines buffered during the rotation come first, then the header.
    ASSERT_GE(newLines.size(), static_cast<std::size_t>(buffered + 3));
    EXPECT_EQ(static_cast<std::size_t>(buffered), FindHeader(newLines));
    EXPECT_NE(std::string::npos, newLines.front().find(" during 0 "));
}

TEST_F(LogStartHeaderTest, StopTimerEndsTheRetries)
{
    std::filesystem::create_directories(OldPath() + "/busy");
    m_header->WriteHeader(m_settings, nullptr);
    LogUntil(
        "before", [&] { return m_logger.IsPaused(); }, 0);
    ASSERT_TRUE(m_header->IsRetryPending());

    m_header->StopTimer();
    EXPECT_FALSE(m_header->IsRetryPending());
    std::filesystem::remove_all(OldPath());
    m_service.run();
    EXPECT_FALSE(IsFile(OldPath()));
}

}  // namespace
