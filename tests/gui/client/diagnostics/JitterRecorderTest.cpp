#include "gui/client/diagnostics/JitterRecorder.h"
#include "gui/client/diagnostics/JitterRecorderFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/logging/CLogging.h"
#include "core/text/TextConversion.h"
#include "media/voip/jitter/JitterBufferObserver.h"
#include "media/voip/jitter/JitterEventLog.h"
#include "platform/files/PrivateFolders.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/PrivateTemporaryRoot.h"
#include "tests/support/ProcessRunner.h"

namespace klgui
{
namespace
{

// Reads a binary jitter file as python's struct sees it: the marker, the
// header's length and text, the record size, then each record as
// "type value stamp", one a line.
constexpr const char* kReadBinary = R"(
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[0:1] == b"B", data[0:1]
(length,) = struct.unpack_from("<I", data, 1)
header = data[5:5 + length].decode("utf-8")
(size,) = struct.unpack_from("<I", data, 5 + length)
print(header.split("\t", 1)[1])
print(size)
rest = data[9 + length:]
assert len(rest) % size == 0
for at in range(0, len(rest), size):
    print("%d %d %d" % struct.unpack_from("<BIq", rest, at))
)";

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The log folder of the test's home, made as the logger makes it once
// logging is on.
std::string LogFolder()
{
    const std::string folder =
        klhelper::WStringToUtf8(klhelper::CLogging::Instance().GetLogDirectory());
    std::filesystem::create_directories(folder);
    return folder;
}

TEST(JitterRecorderTest, BinaryFilesAreReadBackByPythonAndContinuedByTheNextRun)
{
    kltest::PrivateTemporaryRoot root;
    const std::string folder = LogFolder();
    for (int run = 0; run < 2; ++run)
    {
        JitterRecorder recorder;
        ASSERT_TRUE(recorder.Open(JitterRecorder::kModeBinary, L"JitterLog-a"));
        EXPECT_EQ(recorder.GetRecordSize(), 13);
        EXPECT_EQ(recorder.GetPath(), folder + "JitterLog-a.data");
        recorder.WriteHeader(L"run \u00e9");
        recorder.WriteRecord({1, 320, 1000});
        recorder.WriteRecord({100, 4294967295u, 2000});
        recorder.Flush();
        EXPECT_FALSE(recorder.HasFailed());
    }
    const std::string path = LogFolder() + "JitterLog-a.data";
    struct stat status
    {
    };
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const std::string data = ReadAll(path);
    // Two runs, each with its own marker and header.
    const std::size_t one = data.size() / 2;
    ASSERT_EQ(data.size(), 2 * one);
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    const std::string firstRun = root.Path() + "/first.data";
    std::ofstream(firstRun, std::ios::binary) << data.substr(0, one);
    const auto out = kltest::RunPython(kReadBinary, {firstRun});
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, "run \u00e9\n13\n1 320 1000\n100 4294967295 2000\n");
}

TEST(JitterRecorderTest, TextFilesStartWithTheMarkerAndTheHeader)
{
    kltest::PrivateTemporaryRoot root;
    const std::string folder = LogFolder();
    JitterRecorder recorder;
    ASSERT_TRUE(recorder.Open(JitterRecorder::kModeText, L"JitterLog-b"));
    recorder.WriteHeader(L"voice");
    recorder.WriteRecord({100, 7, 42});
    recorder.Flush();
    const std::string data = ReadAll(folder + "JitterLog-b.log");
    ASSERT_GT(data.size(), 1u);
    EXPECT_EQ(data[0], 'T');
    // "yyyy/MM/dd HH:mm:ss.SSS", a tab, the text.
    EXPECT_EQ(data.substr(1 + 23, 6), "\tvoice");
    EXPECT_EQ(data.substr(1 + 29), "\n TFe\t         7\t                42\t");
}

TEST(JitterRecorderTest, ALinkInTheLogFolderIsNotFollowedAndThePrivateTemporaryFolderServes)
{
    // The capture's home is the test's home.
    kltest::LogFileCapture log;
    int error = 0;
    const std::string userFolder = klplatform::PerUserTemporaryFolder(error);
    ASSERT_FALSE(userFolder.empty()) << error;
    const std::string target = userFolder + "/elsewhere";
    ASSERT_EQ(symlink(target.c_str(), (LogFolder() + "JitterLog-c.log").c_str()), 0);
    JitterRecorder recorder;
    ASSERT_TRUE(recorder.Open(JitterRecorder::kModeText, L"JitterLog-c"));
    EXPECT_EQ(recorder.GetPath(), userFolder + "/JitterLog-c.log");
    EXPECT_TRUE(log.Contains("Failed to create JitterRecord logfile in " + LogFolder() +
                             "JitterLog-c.log"));
    EXPECT_TRUE(log.Contains("JitterRecorder write log to " + userFolder + "/JitterLog-c.log"));
    EXPECT_NE(access(target.c_str(), F_OK), 0);

    // Both places refused: the recorder stays closed and writes nothing.
    ASSERT_EQ(symlink(target.c_str(), (LogFolder() + "JitterLog-d.data").c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), (userFolder + "/JitterLog-d.data").c_str()), 0);
    JitterRecorder closed;
    EXPECT_FALSE(closed.Open(JitterRecorder::kModeBinary, L"JitterLog-d"));
    EXPECT_FALSE(closed.IsOpen());
    closed.WriteHeader(L"x");
    closed.WriteRecord({1, 1, 1});
    closed.Flush();
    EXPECT_TRUE(log.Contains("JitterRecorder unable to create logfile"));
    EXPECT_NE(access(target.c_str(), F_OK), 0);

    // A name cannot leave the folder.
    std::string path;
    JitterRecorder::File file;
    ASSERT_TRUE(JitterRecorder::OpenFile(L"../up/matrix", file, JitterRecorder::kModeMatrix, path));
    EXPECT_EQ(path, LogFolder() + ".._up_matrix.m");
}

// Installed as the application does it, the recorder writes the event logs
// of meeting audio's jitter-buffer filters and takes the matrix logs that
// cannot be written where they were asked for.
TEST(JitterRecorderTest, WritesMeetingAudioFilesOnceInstalled)
{
    kltest::PrivateTemporaryRoot root;
    const std::string folder = LogFolder();
    struct Uninstall
    {
        ~Uninstall() { klmultimedia::InstallJitterRecorderFiles(nullptr); }
    } uninstall;
    klmultimedia::InstallJitterRecorderFiles(std::make_shared<JitterRecorderFiles>());

    klmultimedia::JitterEventLog events;
    events.Open(1, L"voice/in", L"AudioJitterBufferFilter voice");
    events.OnTick(false);
    events.OnTick(true);
    events.Close();
    const std::string eventPath = folder + "JitterLog-voice_in.data";
    ASSERT_EQ(access(eventPath.c_str(), F_OK), 0);
    if (kltest::PythonAvailable())
    {
        const auto out = kltest::RunPython(kReadBinary, {eventPath});
        ASSERT_TRUE(out);
        // Header, record size, then the two ticks with their wall-clock times.
        EXPECT_EQ(out->substr(0, out->find("\n100 0 ")), "AudioJitterBufferFilter voice\n13");
        EXPECT_NE(out->find("\n101 0 "), std::string::npos) << *out;
    }

    klmultimedia::MatrixLogFile matrix(L"JB");
    ASSERT_TRUE(matrix.Open(root.Path() + "/missing/JBStats-voice.m"));
    EXPECT_EQ(matrix.GetPath(), folder + "JBStats-voice.m");
    matrix.Close();
}

}  // namespace
}  // namespace klgui
