#include "network/statistics/IncomingConnectionsLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/text/TextConversion.h"
#include "settings/classes/MachineSettings.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/TempDir.h"

namespace klnetwork
{
namespace incominglogtest
{

using boost::posix_time::ptime;
using boost::posix_time::time_duration;

std::string ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

struct LogWorld
{
    kltest::SettingsTestHome home;
    std::shared_ptr<MachineSettings> settings = std::make_shared<MachineSettings>();
    kltest::TempDir directory;
    std::wstring Directory() const { return klhelper::Utf8ToWString(directory.Path() + "/logs"); }
    std::string File() const { return directory.Path() + "/logs/Connections_incoming.txt"; }
};

IncomingConnection NewYearSession()
{
    IncomingConnection connection;
    connection.partnerID = L"123456789";
    connection.localUser = L"anna";
    // A partner's name that tries to add a field and a record of its own.
    connection.partnerName = L"M\u00fcller\tforged\r\nline";
    connection.start = ptime(boost::gregorian::date(2026, 12, 31), time_duration(23, 59, 58));
    connection.end = ptime(boost::gregorian::date(2027, 1, 1), time_duration(0, 0, 7));
    connection.connectionMode = 1;
    connection.partnerSessionGuid = L"{guid}";
    connection.secondPartnerText = L"second";
    return connection;
}

// Python reads what the log holds: records after line feeds, fields after
// tabs, and the times by their format.
TEST(IncomingConnectionsLogTest, EachRecordSplitsIntoEightFieldsWhoseTimesPythonReads)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    LogWorld world;
    LogIncomingConnection(*world.settings, world.Directory(), NewYearSession());
    IncomingConnection nameless = NewYearSession();
    nameless.partnerName.clear();
    nameless.connectionMode = 5;
    LogIncomingConnection(*world.settings, world.Directory(), nameless);

    const std::string content = ReadAll(world.File());
    ASSERT_FALSE(content.empty());
    EXPECT_EQ(content[0], '\n');
    EXPECT_NE(content.back(), '\n');

    const auto parsed = kltest::RunPython(
        "import sys, datetime\n"
        "text = open(sys.argv[1], encoding='utf-8', newline='').read()\n"
        "assert text.startswith('\\n')\n"
        "for record in text[1:].split('\\n'):\n"
        "    fields = record.split('\\t')\n"
        "    assert len(fields) == 8, fields\n"
        "    start = datetime.datetime.strptime(fields[2], '%d-%m-%Y %H:%M:%S')\n"
        "    end = datetime.datetime.strptime(fields[3], '%d-%m-%Y %H:%M:%S')\n"
        "    print('|'.join([fields[0], fields[1], start.isoformat(), end.isoformat(),\n"
        "                    fields[4], fields[5], fields[6], fields[7]]))\n",
        {world.File()});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed,
              "123456789|M\xc3\xbcller forged  line|2026-12-31T23:59:58|2027-01-01T00:00:07|anna|"
              "RemoteControl|{guid}|second\n"
              "123456789||2026-12-31T23:59:58|2027-01-01T00:00:07|anna|Filetransfer|{guid}|"
              "second\n");
}

TEST(IncomingConnectionsLogTest, SessionKindsByConnectionMode)
{
    const struct
    {
        std::uint32_t mode;
        const wchar_t* name;
    } modes[] = {
        {1, L"RemoteControl"}, {10, L"RemoteControl"}, {5, L"Filetransfer"}, {6, L"VPN"}, {7, L""},
        {9, L"Meeting"},       {3, L"Unknown"}};
    for (const auto& entry : modes)
    {
        IncomingConnection connection = NewYearSession();
        connection.connectionMode = entry.mode;
        const std::wstring record = FormatIncomingConnection(connection);
        EXPECT_NE(record.find(std::wstring(L"\tanna\t") + entry.name + L"\t{guid}"),
                  std::wstring::npos)
            << entry.mode;
    }
}

TEST(IncomingConnectionsLogTest, SwitchedOffTheFileIsNeitherCreatedNorTouched)
{
    LogWorld world;
    world.settings->SetProperty(L"LogIncomingConnections", false, true, klhelper::ChangedByLogic);
    LogIncomingConnection(*world.settings, world.Directory(), NewYearSession());
    EXPECT_FALSE(std::filesystem::exists(world.File()));
}

}  // namespace incominglogtest
}  // namespace klnetwork
