#include "gui/edition/customization/CustomConfigurationUpdater.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/text/TextConversion.h"
#include "gui/edition/CustomConfigurationUpdaterGUI.h"
#include "gui/edition/customization/CustomConfigurationFolders.h"
#include "platform/files/Paths.h"
#include "platform/files/PrivateFolders.h"
#include "tests/gui/edition/customization/ConfigurationTestFiles.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/http/ServerProcess.h"
#include "tests/support/http/TestCertificateAuthority.h"

namespace
{

namespace fs = std::filesystem;

const std::vector<std::string> kFileNames{"Kolmarinth.json", "disclaimer.txt", "logo.png",
                                          "Kolmarinth.sig"};

std::string Json(const std::string& id, int revision, const std::string& module = "Pockethelp")
{
    return R"({"module": ")" + module + R"(", "id": ")" + id + R"(", "revision": )" +
           std::to_string(revision) + "}";
}

// The files of a configuration, written into `folder`.
void WriteConfiguration(const std::string& folder, const std::string& json)
{
    kltest::WriteWholeFile(folder + "/Kolmarinth.json", json);
    kltest::WriteWholeFile(folder + "/disclaimer.txt", "Please read.");
}

// A ZIP archive made by python's zipfile. `members` is a python list of
// (name, text) pairs; `link` adds a symbolic link "logo.png" to /etc/passwd.
bool MakeZip(const std::string& path, const std::string& members, bool link = false)
{
    kltest::WriteWholeFile(path, "");
    return kltest::RunPython(
               "import sys, zipfile, stat\n"
               "with zipfile.ZipFile(sys.argv[1], 'w') as archive:\n"
               "    for name, text in " +
                   members +
                   ":\n"
                   "        archive.writestr(name, text)\n"
                   "    if " +
                   (link ? std::string("True") : std::string("False")) +
                   ":\n"
                   "        info = zipfile.ZipInfo('logo.png')\n"
                   "        info.create_system = 3\n"
                   "        info.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
                   "        archive.writestr(info, '/etc/passwd')\n",
               {path})
        .has_value();
}

std::string FourFiles(const std::string& json)
{
    return "[('Kolmarinth.json', '''" + json +
           "'''), ('disclaimer.txt', 'Read me.'), ('logo.png', 'PNG'), ('Kolmarinth.sig', '')]";
}

// The loopback configuration server: python's http.server over TLS with a
// certificate of a CA made for the test.
class ConfigurationServer
{
public:
    bool Start(std::string& failure)
    {
        if (!m_authority.Create(m_folder.Path(), failure))
        {
            return false;
        }
        if (!m_process.Start(
                {kltest::PythonProgram(), kltest::HttpSupportFolder() + "/configuration_server.py",
                 m_folder.Path(), m_authority.serverCertificate, m_authority.serverKey},
                m_folder.File("server.out")))
        {
            failure = "python3 could not be started";
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline)
        {
            const std::string port = kltest::ReadTextFile(m_folder.File("port"));
            if (!port.empty())
            {
                m_port = port;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        failure = "no server: " + kltest::ReadTextFile(m_folder.File("server.out"));
        return false;
    }

    std::wstring Base() const { return klhelper::Utf8ToWString("https://127.0.0.1:" + m_port); }
    const std::string& CaFile() const { return m_authority.caCertificate; }
    std::string File(const std::string& path) const { return m_folder.File("www" + path); }
    void SetStatus(const std::string& json)
    {
        kltest::WriteWholeFile(m_folder.File("status.json"), json);
    }
    void Clear()
    {
        fs::remove_all(m_folder.File("www"));
        fs::remove(m_folder.File("status.json"));
        fs::remove(m_folder.File("requests.log"));
    }
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> lines;
        std::istringstream log(kltest::ReadTextFile(m_folder.File("requests.log")));
        for (std::string line; std::getline(log, line);)
        {
            lines.push_back(line);
        }
        return lines;
    }

private:
    kltest::TempDir m_folder;
    kltest::TestCertificateAuthority m_authority;
    kltest::ServerProcess m_process;
    std::string m_port;
};

class CustomConfigurationUpdaterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!kltest::PythonAvailable() || !fs::exists("/usr/bin/unzip"))
        {
            GTEST_SKIP() << "python3 and /usr/bin/unzip are needed";
        }
        std::string failure;
        ASSERT_TRUE(m_server.Start(failure)) << failure;
        fs::create_directories(m_bundle + "/Contents/Library");
    }

    std::shared_ptr<klgui::CustomConfigurationUpdaterGUI> MakeUpdater(bool trustTheTestCa = true)
    {
        auto updater = std::make_shared<klgui::CustomConfigurationUpdaterGUI>(
            klcustomizable::ConfigurationServers{m_server.Base(), L"https://127.0.0.2:1",
                                                 trustTheTestCa ? m_server.CaFile() : ""},
            m_bundle);
        updater->SetProxyCandidates({}, true);
        return updater;
    }

    std::string UserFolder(const std::string& id) const
    {
        return klcustomizable::CustomConfigurationPaths(id, m_bundle, true).at(0);
    }
    std::string LibraryFolder() const { return m_bundle + "/Contents/Library"; }

    // Where the private temporary folder lies: in the home of the log
    // capture.
    static std::string TemporaryRoot() { return klplatform::KlHome() + "/tmp"; }

    // Nothing of a run stays in the private temporary folder.
    void ExpectNoTemporaryFiles() const
    {
        int error = 0;
        const std::string folder = klplatform::PerUserTemporaryFolder(error);
        ASSERT_EQ(TemporaryRoot(), fs::path(folder).parent_path().string());
        std::error_code listing;
        for (fs::recursive_directory_iterator entry(folder, listing), end; !listing && entry != end;
             entry.increment(listing))
        {
            EXPECT_TRUE(fs::is_directory(entry->path())) << entry->path();
        }
    }

    kltest::LogFileCapture m_log{klhelper::LogLevelVerbose};
    kltest::TempDir m_root;
    std::string m_bundle = m_root.File("Support.app");
    ConfigurationServer m_server;
};

TEST_F(CustomConfigurationUpdaterTest, LaunchDecisionsAgainstTheConfigurationServer)
{
    struct Case
    {
        const char* name;
        std::optional<int> localRevision;  // a stored configuration of "abc"
        const char* revisionBody;          // nullptr: no revision file (404)
        std::string archive;               // python members; empty: no archive
        bool result;
        // What the per-user folder then holds: the local configuration, the
        // server's, or nothing.
        enum Stored
        {
            Local,
            Server,
            Nothing
        } stored;
        bool archiveAsked;
        int revisionStatus = 0;  // another status for the revision file
    };
    const Case cases[] = {
        {"equal revision", 3, "3", FourFiles(Json("abc", 9)), true, Case::Local, false},
        {"no local configuration, revision 0", std::nullopt, "0", "", true, Case::Nothing, false},
        {"higher revision", 3, "5\r\n", FourFiles(Json("abc", 5)), true, Case::Server, true},
        {"lower revision", 7, "5", FourFiles(Json("abc", 5)), true, Case::Server, true},
        {"no revision file: revoked", 3, nullptr, "", true, Case::Nothing, false},
        {"revoked without a local configuration", std::nullopt, nullptr, "", true, Case::Nothing,
         false},
        {"blank before the number", 3, " 5", FourFiles(Json("abc", 5)), false, Case::Local, false},
        {"archive of another id", 3, "5", FourFiles(Json("other", 5)), false, Case::Local, true},
        {"invalid JSON", 3, "5", FourFiles("{\"module\": "), false, Case::Local, true},
        {"module of another case", 3, "5", FourFiles(Json("abc", 5, "pockethelp")), false,
         Case::Local, true},
        {"no archive", 3, "5", "", false, Case::Local, true},
        // Only a missing file revokes: a server error or a refusal keeps
        // what is installed and asks for nothing more.
        {"revision file answered 500", 3, "5", FourFiles(Json("abc", 5)), false, Case::Local, false,
         500},
        {"revision file answered 403", 3, "5", FourFiles(Json("abc", 5)), false, Case::Local, false,
         403},
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        m_server.Clear();
        const std::string user = UserFolder("abc");
        fs::remove_all(user);
        fs::create_directories(user);
        if (testCase.localRevision)
        {
            WriteConfiguration(user, Json("abc", *testCase.localRevision));
        }
        const std::string localJson = kltest::ReadWholeFile(user + "/Kolmarinth.json");
        if (testCase.revisionBody != nullptr)
        {
            kltest::WriteWholeFile(m_server.File("/rev/abc.txt"), testCase.revisionBody);
        }
        if (!testCase.archive.empty())
        {
            ASSERT_TRUE(MakeZip(m_server.File("/configs/abc.zip"), testCase.archive));
        }
        if (testCase.revisionStatus != 0)
        {
            m_server.SetStatus("{\"/rev/abc.txt\": " + std::to_string(testCase.revisionStatus) +
                               "}");
        }

        EXPECT_EQ(testCase.result,
                  MakeUpdater()->UpdateConfigurationIfRequired(nullptr, L"abc", 15));

        switch (testCase.stored)
        {
            case Case::Local:
                EXPECT_EQ(localJson, kltest::ReadWholeFile(user + "/Kolmarinth.json"));
                break;
            case Case::Server:
                EXPECT_EQ(Json("abc", 5), kltest::ReadWholeFile(user + "/Kolmarinth.json"));
                EXPECT_EQ("Read me.", kltest::ReadWholeFile(user + "/disclaimer.txt"));
                EXPECT_EQ("PNG", kltest::ReadWholeFile(user + "/logo.png"));
                EXPECT_TRUE(fs::exists(user + "/Kolmarinth.sig"));
                break;
            case Case::Nothing:
                EXPECT_TRUE(fs::is_empty(user));
                break;
        }
        const auto requests = m_server.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ("/rev/abc.txt", requests.front());
        EXPECT_EQ(testCase.archiveAsked, std::find(requests.begin(), requests.end(),
                                                   "/configs/abc.zip") != requests.end());
        ExpectNoTemporaryFiles();
    }
}

TEST_F(CustomConfigurationUpdaterTest, AnArchiveGivesOnlyItsFourNamesAndOnlyAsRegularFiles)
{
    kltest::WriteWholeFile(m_server.File("/rev/abc.txt"), "5");
    const std::string escapeName = m_root.File("escaped.txt");
    ASSERT_TRUE(MakeZip(m_server.File("/configs/abc.zip"),
                        "[('Kolmarinth.json', '''" + Json("abc", 5) +
                            "'''), ('disclaimer.txt', 'Read me.'), ('extra.txt', 'x'),"
                            " ('sub/Kolmarinth.sig', 'x'), ('../escaped.txt', 'x'),"
                            " ('" +
                            escapeName + "', 'x')]",
                        true));
    ASSERT_TRUE(MakeUpdater()->UpdateConfigurationIfRequired(nullptr, L"abc", 15));
    const std::string user = UserFolder("abc");
    EXPECT_EQ(Json("abc", 5), kltest::ReadWholeFile(user + "/Kolmarinth.json"));
    EXPECT_EQ("Read me.", kltest::ReadWholeFile(user + "/disclaimer.txt"));
    // The link named "logo.png" was not taken: no logo, and no copy of what
    // it pointed to.
    EXPECT_FALSE(fs::exists(fs::symlink_status(user + "/logo.png")));
    EXPECT_FALSE(fs::exists(user + "/Kolmarinth.sig"));
    EXPECT_FALSE(fs::exists(user + "/extra.txt"));
    EXPECT_FALSE(fs::exists(escapeName));
    EXPECT_FALSE(fs::exists(TemporaryRoot() + "/escaped.txt"));
    ExpectNoTemporaryFiles();
}

TEST_F(CustomConfigurationUpdaterTest, AConfigurationOfAnotherIdIsDeletedFirstEvenFromTheBundle)
{
    WriteConfiguration(LibraryFolder(), Json("old", 4));
    kltest::WriteWholeFile(LibraryFolder() + "/idcabc", "");
    kltest::WriteWholeFile(m_server.File("/rev/abc.txt"), "2");
    ASSERT_TRUE(MakeZip(m_server.File("/configs/abc.zip"), FourFiles(Json("abc", 2))));

    const auto id = klcustomizable::CustomConfigurationId(m_bundle);
    ASSERT_EQ("abc", id);
    ASSERT_TRUE(
        MakeUpdater()->UpdateConfigurationIfRequired(nullptr, klhelper::Utf8ToWString(*id), 15));
    EXPECT_FALSE(fs::exists(LibraryFolder() + "/Kolmarinth.json"));
    EXPECT_FALSE(fs::exists(LibraryFolder() + "/disclaimer.txt"));
    EXPECT_TRUE(fs::exists(LibraryFolder() + "/idcabc"));
    EXPECT_EQ(Json("abc", 2), kltest::ReadWholeFile(UserFolder("abc") + "/Kolmarinth.json"));
    EXPECT_TRUE(
        m_log.Contains("CustomConfigurationUpdater::UpdateConfigurationIfRequired: Outdated "
                       "configuration \"old\"found. New configuration: \"abc\""))
        << m_log.Text();
}

TEST_F(CustomConfigurationUpdaterTest, ARevocationDeletesTheBundleCopyToo)
{
    WriteConfiguration(LibraryFolder(), Json("abc", 4));
    ASSERT_TRUE(MakeUpdater()->UpdateConfigurationIfRequired(nullptr, L"abc", 15));
    EXPECT_FALSE(fs::exists(LibraryFolder() + "/Kolmarinth.json"));
    EXPECT_TRUE(m_log.Contains("CustomConfigurationUpdater::RevokeConfiguration: id: \"abc\""));
}

TEST_F(CustomConfigurationUpdaterTest, AServerOfAnUnknownAuthorityGivesNoDecision)
{
    const std::string user = UserFolder("abc");
    WriteConfiguration(user, Json("abc", 3));
    kltest::WriteWholeFile(m_server.File("/rev/abc.txt"), "5");
    EXPECT_FALSE(MakeUpdater(false)->UpdateConfigurationIfRequired(nullptr, L"abc", 15));
    EXPECT_EQ(Json("abc", 3), kltest::ReadWholeFile(user + "/Kolmarinth.json"));
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_TRUE(m_log.Contains("Failed to download configuration. Result: 1, Http code: 0"));
}

TEST_F(CustomConfigurationUpdaterTest, TheIdIsOnePathComponentAndIsEscapedInTheAddresses)
{
    const auto updater = MakeUpdater();
    for (const wchar_t* id : {L"", L"a/b", L"..", L"a\\b"})
    {
        EXPECT_FALSE(updater->UpdateConfigurationIfRequired(nullptr, id, 15));
    }
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_FALSE(fs::exists(m_root.File("b")));

    kltest::WriteWholeFile(m_server.File("/rev/a b?.txt"), "0");
    EXPECT_TRUE(updater->UpdateConfigurationIfRequired(nullptr, L"a b?", 15));
    EXPECT_EQ(std::vector<std::string>{"/rev/a%20b%3F.txt"}, m_server.Requests());
}

TEST(CustomConfigurationRevisionTest, OnlyLineEndsAreRemovedBeforeTheNumberIsRead)
{
    struct Case
    {
        const char* body;
        std::optional<int> revision;
    };
    const Case cases[] = {
        {"12", 12},
        {"12\r\n", 12},
        {"\n1\r2\n", 12},
        {"-3", -3},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"", std::nullopt},
        {"\r\n", std::nullopt},
        {"0x10", std::nullopt},
        {"12a", std::nullopt},
        {"2147483648", std::nullopt},
        {"2147483647", 2147483647},
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.body);
        EXPECT_EQ(testCase.revision,
                  klcustomizable::CustomConfigurationUpdater::ParseRevision(testCase.body));
    }
}

TEST_F(CustomConfigurationUpdaterTest, TheFirstCandidateThatWorksStaysTheWorkingProxy)
{
    const auto updater = MakeUpdater();
    EXPECT_EQ(klclientbase::ProxyTypeInvalid, updater->WorkingProxy().type);
    kltest::WriteWholeFile(m_server.File("/rev/abc.txt"), "0");
    int revision = -1;
    bool revoked = true;
    ASSERT_TRUE(updater->DownloadRevisionNumber(nullptr, L"abc", 15, revision, revoked));
    EXPECT_EQ(0, revision);
    EXPECT_FALSE(revoked);
    EXPECT_EQ(klclientbase::ProxyTypeDirect, updater->WorkingProxy().type);
    EXPECT_TRUE(
        m_log.Contains("CustomConfigurationUpdater::DownloadRevisionNumber working proxy: 0, :0"))
        << m_log.Text();

    // Once one worked, new candidates are not taken; the next download goes
    // out the same way without waiting.
    klclientbase::ProxyInfo proxy;
    proxy.host = L"127.0.0.1";
    proxy.port = 1;
    proxy.type = klclientbase::ProxyTypeManual;
    updater->SetProxyCandidates({proxy}, false);
    ASSERT_TRUE(updater->DownloadRevisionNumber(nullptr, L"abc", 3600, revision, revoked));
    EXPECT_EQ(klclientbase::ProxyTypeDirect, updater->WorkingProxy().type);
}

TEST(CustomConfigurationProxyTest,
     AnEmptyListMeansTheDirectWayAndAFailedDownloadFindsNoWorkingProxy)
{
    klgui::CustomConfigurationUpdaterGUI updater({L"https://127.0.0.1:1", L"", ""}, "/nowhere.app");
    // The call sets the event: the hour of proxy wait below is not spent.
    updater.SetProxyCandidates({}, false);
    int revision = 0;
    bool revoked = true;
    EXPECT_FALSE(updater.DownloadRevisionNumber(nullptr, L"abc", 3600, revision, revoked));
    EXPECT_FALSE(revoked);
    EXPECT_EQ(klclientbase::ProxyTypeInvalid, updater.WorkingProxy().type);
}

TEST(CustomConfigurationServersTest, TheEnvironmentReplacesTheServersOnlyWithHttpsAddresses)
{
    const std::wstring builtIn = L"https://customconfig.kolmarinth.com";
    const std::wstring builtInTest = L"https://customconfig-test.kolmarinth.com";
    struct Case
    {
        std::optional<std::string> server, testServer, caFile;
        std::wstring wantedServer, wantedTestServer;
        std::string wantedCaFile;
        bool warned;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, builtIn, builtInTest, "", false},
        {std::string(), std::string(), std::string(), builtIn, builtInTest, "", false},
        {"https://127.0.0.1:8443", "https://127.0.0.2:9443", "/etc/test-ca.pem",
         L"https://127.0.0.1:8443", L"https://127.0.0.2:9443", "/etc/test-ca.pem", false},
        // Never a plain or unknown scheme: the built-in servers stay.
        {"http://127.0.0.1:8080", "ftp://127.0.0.1", std::nullopt, builtIn, builtInTest, "", true},
        {"https://", "HTTPS-ish://x", std::nullopt, builtIn, builtInTest, "", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.server.value_or("(unset)"));
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        kltest::ScopedEnvironment server("KL_CONFIGURATION_SERVER", c.server);
        kltest::ScopedEnvironment testServer("KL_CONFIGURATION_TEST_SERVER", c.testServer);
        kltest::ScopedEnvironment caFile("KL_CONFIGURATION_CA_FILE", c.caFile);
        const auto servers = klgui::CustomConfigurationUpdaterGUI::DefaultServers();
        EXPECT_EQ(c.wantedServer, servers.server);
        EXPECT_EQ(c.wantedTestServer, servers.testServer);
        EXPECT_EQ(c.wantedCaFile, servers.caFile);
        EXPECT_EQ(c.warned, log.Text().find("is no HTTPS address") != std::string::npos)
            << log.Text();
    }
}

}  // namespace
