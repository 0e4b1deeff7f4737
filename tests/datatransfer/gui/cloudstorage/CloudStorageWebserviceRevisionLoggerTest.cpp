/*
 * Serves small text files from a local nginx and checks which of them end up as a revision line in
 * the log. The loggers fetch asynchronously, so the tests wait for an expected log line instead of
 * a return value. Where nothing may be logged, a second request with a known answer marks the
 * point at which the count is taken. The last test needs no server and checks how the default
 * addresses follow two environment variables.
 */
#include "datatransfer/gui/cloudstorage/CloudStorageWebserviceRevisionLogger.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "tests/support/LogFileCapture.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"
#include "tests/support/http/NginxServer.h"

namespace klgui
{
namespace CloudStorage
{
namespace
{
class CloudStorageWebserviceRevisionLoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string failure;
        ASSERT_TRUE(m_nginx.Start(failure)) << failure;
        // The first lines end once with a carriage return and line feed and once with a line feed
        // alone. The marker file has no line end at all, so its whole text is the first line.
        Write("/production.txt", "4711-prod\r\nsecond line\n");
        Write("/test.txt", "4712-test\nsecond line\n");
        Write("/marker.txt", "marker");
        // Would make a valid revision line if the content type were not looked at.
        Write("/page.html", "html-revision");
    }
    void Write(const std::string& path, const std::string& text)
    {
        std::ofstream(m_nginx.Root() + path, std::ios::binary) << text;
    }
    CloudStorageWebserviceRevisionLogger::RevisionUrls Urls(const std::string& production,
                                                            const std::string& test)
    {
        return {m_nginx.Url(production), m_nginx.Url(test)};
    }

    kltest::NginxServer m_nginx;
};

TEST_F(CloudStorageWebserviceRevisionLoggerTest, TheFirstLineOfTheChosenServicesFileIsLogged)
{
    kltest::LogFileCapture log;
    {
        // Without settings the production address is used.
        CloudStorageWebserviceRevisionLogger logger(Urls("/production.txt", "/test.txt"));
        logger.LogCloudStorageWebserviceRevisionAsync();
        ASSERT_TRUE(log.WaitForLine("CloudStorageServiceRevision: 4711-prod"));
    }
    kltest::ScopedIpcEndpoint cleanup(nullptr);
    kltest::SettingsTestHome home;
    kltest::TestUserSettings settings;
    // With this property set to true the test address is used, and the log line gains the suffix
    // "TestService".
    settings.SetProperty(L"CloudStorageTestWebservice", klhelper::PropertyValue(true), true,
                         klhelper::ChangedByLogic);
    CloudStorageWebserviceRevisionLogger logger(Urls("/production.txt", "/test.txt"));
    logger.LogCloudStorageWebserviceRevisionAsync(&settings);
    ASSERT_TRUE(log.WaitForLine("CloudStorageServiceRevision: 4712-test TestService"));
    EXPECT_FALSE(log.Contains("second line"));
    // One line for each of the two requests; the second lines of the files add none.
    EXPECT_EQ(log.CountContaining("CloudStorageServiceRevision:"), 2u);
}

// Another content type, an error answer or a redirect end without a line.
// Each is asked for before a file that does answer; the line of that file
// shows both requests were served.
TEST_F(CloudStorageWebserviceRevisionLoggerTest, AnythingButAPlainTextAnswerLogsNothing)
{
    for (const std::string path : {"/page.html", "/missing", "/redirect/1", "/nocontent"})
    {
        SCOPED_TRACE(path);
        kltest::LogFileCapture log;
        // Both addresses are the same, so the result does not depend on which service is chosen.
        CloudStorageWebserviceRevisionLogger refused(Urls(path, path));
        CloudStorageWebserviceRevisionLogger marker(Urls("/marker.txt", "/marker.txt"));
        refused.LogCloudStorageWebserviceRevisionAsync();
        marker.LogCloudStorageWebserviceRevisionAsync();
        ASSERT_TRUE(log.WaitForLine("CloudStorageServiceRevision: marker"));
        // The one line is the marker's; a line from the refused answer would make it two.
        EXPECT_EQ(log.CountContaining("CloudStorageServiceRevision:"), 1u) << log.Text();
    }
}

TEST(CloudStorageWebserviceRevisionUrlsTest, OnlyHttpsAddressesFromTheEnvironmentAreTaken)
{
    kltest::LogFileCapture log;
    // Read before the variables are set below, so that it can serve as the value to fall back to.
    const auto builtIn = CloudStorageWebserviceRevisionLogger::DefaultUrls();
    EXPECT_EQ(builtIn.production.rfind("https://", 0), 0u);
    EXPECT_NE(builtIn.production.find("/Content/revision.txt"), std::string::npos);
    EXPECT_EQ(builtIn.test, builtIn.production);
    // The production address uses HTTPS and is taken over as it is. The test address uses plain
    // HTTP, so the built-in one stays in force and a log line names the variable.
    kltest::ScopedEnvironment production("KL_CLOUDSTORAGE_REVISION_URL",
                                         "https://revision.example/Content/revision.txt");
    kltest::ScopedEnvironment test("KL_CLOUDSTORAGE_TEST_REVISION_URL",
                                   "http://revision.example/Content/revision.txt");
    const auto chosen = CloudStorageWebserviceRevisionLogger::DefaultUrls();
    EXPECT_EQ(chosen.production, "https://revision.example/Content/revision.txt");
    EXPECT_EQ(chosen.test, builtIn.test);
    EXPECT_TRUE(log.Contains("KL_CLOUDSTORAGE_TEST_REVISION_URL is no HTTPS address"));
}

}  // namespace
}  // namespace CloudStorage
}  // namespace klgui
