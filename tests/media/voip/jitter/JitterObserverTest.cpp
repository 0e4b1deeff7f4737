/*
 * Checks the matrix text files that describe a jitter buffer's puts and gets, and the arrival and
 * loss rates worked out from packet stamps. The observer is first driven by hand with known
 * values, then by a real buffer whose settings switch the logging on. Its files are read back only
 * after the observer or buffer has been destroyed, because the matrix is complete only then. Where
 * Octave is installed, the files are also loaded there as matrices.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/logging/CLogging.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "media/voip/jitter/ArrivalFrequencyStatistics.h"
#include "media/voip/jitter/JitterBufferB.h"
#include "media/voip/jitter/JitterBufferObserver.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace
{

using klmultimedia::JitterBufferObserver;

// A file that can't be opened gives an empty string, so the failure shows up in the caller's
// comparison.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The rows of a matrix file: the lines between "Name = [" and "];".
std::vector<std::string> MatrixRows(const std::string& text)
{
    std::vector<std::string> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        // Rows end in ";" like "7, 58, 3, 2, 4, ;". The "=" test drops constants such as
        // "ResultSourcePacket = 0;", which end the same way. The "GetEnd = [" line and the "%"
        // column names have no final ";".
        if (!line.empty() && line.back() == ';' && line.find('=') == std::string::npos &&
            line != "];")
        {
            rows.push_back(line);
        }
    }
    return rows;
}

TEST(JitterObserverTest, MatrixFilesOfOneBuffer)
{
    const kltest::TempDir folder;
    {
        // No call closes the files: the final "];" is expected once the observer is destroyed,
        // hence the scope.
        JitterBufferObserver observer;
        observer.SetDirectory(klhelper::Utf8ToWString(folder.Path() + "/"));
        observer.Open(L"std");
        // The latency is written as a whole number, rounded to the nearest: 2.5 becomes 3 here,
        // and 2.4 becomes 2 in the puts below.
        observer.GetEnd(120, 0, 57, 0, 3, 2.5, 4);
        observer.PutStart(7, 58, 3, 2.4, 4);
        observer.PutEnd(7, 58, 3, 2.4, 5);
        EXPECT_EQ(observer.GetEndFile().GetPath(), folder.Path() + "/JBB_std-GE-mat.m");
    }
    EXPECT_EQ(ReadWholeFile(folder.Path() + "/JBB_std-GE-mat.m"),
              "%See JitterBufferObserver::WriteResultValueMapping()\n"
              "ResultSourcePacket = 0;\n"
              "ResultNextSourcePacketReasonMissingSourcePacket = 2;\n"
              "ResultEmptyReasonEmptyBuffer = 1;\n"
              "ResultEmptyReasonMissingSourcePacket = 3;\n"
              "ResultEmptyReasonInsertion = 4;\n"
              "ResultEmptyReasonStatusRampingUp = 5;\n"
              "ResultEmptyReasonStatusShut = 6;\n"
              "GetEnd = [\n"
              "%consumerTime\n%getResult\n%frameStamp\n%numberOfDeletionsSinceLastGet\n"
              "%targetLatency\n%latency\n%bufferedWindowSize\n"
              "120, 0, 57, 0, 3, 3, 4, ;\n"
              "];");
    const std::string columns =
        "%consumerTime\n%frameStamp\n%targetLatency\n%latency\n%bufferedWindowSize\n";
    EXPECT_EQ(ReadWholeFile(folder.Path() + "/JBB_std-PS-mat.m"),
              "PutStart = [\n" + columns + "7, 58, 3, 2, 4, ;\n];");
    EXPECT_EQ(ReadWholeFile(folder.Path() + "/JBB_std-PE-mat.m"),
              "PutEnd = [\n" + columns + "7, 58, 3, 2, 5, ;\n];");
    struct stat info
    {
    };
    ASSERT_EQ(::stat((folder.Path() + "/JBB_std-GE-mat.m").c_str(), &info), 0);
    // The mask drops the file type bits; what remains lets only the owner read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(JitterObserverTest, NamesStayInTheFolderAndLinksAreNotFollowed)
{
    const kltest::TempDir folder;
    const std::string target = folder.Path() + "/elsewhere";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // link is used.
    std::ofstream(target) << "keep";
    // The link takes the very name that Open(L"x") needs for its put-start file.
    ASSERT_EQ(::symlink(target.c_str(), (folder.Path() + "/JBB_x-PS-mat.m").c_str()), 0);
    {
        JitterBufferObserver observer;
        observer.SetDirectory(klhelper::Utf8ToWString(folder.Path()));  // no "/": one is added
        // The "/" in the name becomes "_", so the file stays in the folder instead of landing in
        // its parent.
        observer.Open(L"../x");
        EXPECT_EQ(observer.GetEndFile().GetPath(), folder.Path() + "/JBB_.._x-GE-mat.m");
        observer.Open(L"x");
        EXPECT_TRUE(observer.PutStartFile().GetPath().empty());  // the link is refused
        observer.PutStart(1, 1, 1, 1, 1);
    }
    // Opening through the link with truncation would already have emptied this file, even without
    // a row written.
    EXPECT_EQ(ReadWholeFile(target), "keep");
}

// One row per put (start and end) and per get, from a buffer whose setting
// asks for the behaviour log; the files go to the log folder.
TEST(JitterObserverTest, ABufferWritesOneRowPerPutAndGet)
{
    const kltest::LogFileCapture log(klhelper::LogLevelInfo);
    std::string folder = klhelper::WStringToUtf8(klhelper::CLogging::Instance().GetLogDirectory());
    if (!folder.empty() && folder.back() != '/')
    {
        folder += '/';
    }
    {
        klmultimedia::JitterBufferSettings settings;
        settings.behaviourLogging = true;
        klmultimedia::JitterBufferB buffer(20.0, settings);
        // The slash turns into "_" in the file names read below, as in "JBB_p_7-GE-mat.m".
        buffer.SetObserverName(L"p/7");
        klmultimedia::JitterBufferPacket packet;
        for (int stamp = 1; stamp <= 10; ++stamp)
        {
            packet.stamp = stamp;
            buffer.Put(packet);
            buffer.Get(packet, 1'000'000 + stamp * 20'000);
        }
        // A get without a put before it, which makes 11 get rows against 10 put rows.
        buffer.Get(packet, 2'000'000);
    }
    const auto getRows = MatrixRows(ReadWholeFile(folder + "JBB_p_7-GE-mat.m"));
    ASSERT_EQ(getRows.size(), 11u) << folder;
    // Ramping up, target 6; the head waited 1 get and now waits one more.
    EXPECT_EQ(getRows[0], "1, 5, 0, 0, 6, 2, 1, ;");
    EXPECT_EQ(MatrixRows(ReadWholeFile(folder + "JBB_p_7-PS-mat.m")).size(), 10u);
    const auto putEnds = MatrixRows(ReadWholeFile(folder + "JBB_p_7-PE-mat.m"));
    ASSERT_EQ(putEnds.size(), 10u);
    // The first put comes before any get, so its consumer time is 0, followed by stamp 1. The
    // first get row already starts with 1.
    EXPECT_EQ(putEnds[0].substr(0, 6), "0, 1, ");

    // The files are meant for Octave: each loads as one matrix, a row per
    // get or put and a column per named value.
    if (!kltest::ToolAvailable("octave-cli"))
    {
        // Skipping leaves the test here, but a failure of the text checks above still counts.
        GTEST_SKIP() << "octave-cli is not installed (package octave): the matrix files were "
                        "checked as text only";
    }
    // The three files define GetEnd, PutStart and PutEnd in one session. The script prints rows
    // and columns of each, then GetEnd(1, 5): Octave counts from 1, so that is the target latency
    // of the first get, 6.
    const std::string script = "source('" + folder + "JBB_p_7-GE-mat.m'); source('" + folder +
                               "JBB_p_7-PS-mat.m'); source('" + folder +
                               "JBB_p_7-PE-mat.m'); printf('%d %d %d %d %d %d %d\\n', "
                               "size(GetEnd), size(PutStart), size(PutEnd), GetEnd(1, 5));";
    const kltest::ProcessResult octave = kltest::RunProcess(
        {"octave-cli", "--norc", "--quiet", "--no-window-system", "--eval", script},
        kltest::ErrorOutput::Capture);
    ASSERT_EQ(octave.exitStatus, 0) << octave.output;
    // Only the first line is compared, so further output after it doesn't matter.
    EXPECT_EQ(octave.output.substr(0, octave.output.find('\n')), "11 7 10 5 10 5 6")
        << octave.output;
}

TEST(JitterObserverTest, ArrivalFrequencyAndLossRates)
{
    const kltest::LogFileCapture log(klhelper::LogLevelInfo);
    klmultimedia::ArrivalFrequencyStatistics statistics;
    statistics.SetActive(true);
    // 100 arrivals over stamps 1 … 110 in 109 ticks.
    int arrivals = 0;
    for (int stamp = 1; stamp <= 110; ++stamp)
    {
        // Left out are 50 and the nine multiples of 11 from 11 to 99. Stamp 110 is kept although
        // it is a multiple too, which gives 110 - 10 = 100 arrivals.
        if (stamp == 110 || (stamp % 11 != 0 && stamp != 50))
        {
            statistics.AddArrival(stamp);
            ++arrivals;
        }
        // The last stamp gets no tick, hence 109 ticks for 110 stamps.
        if (stamp < 110)
        {
            statistics.Tick();
        }
    }
    ASSERT_EQ(arrivals, 100);
    statistics.Report(L"JBS (f): ");
    EXPECT_DOUBLE_EQ(statistics.ArrivalRate(), 100.0 / 109.0);
    EXPECT_DOUBLE_EQ(statistics.StampedArrivalRate(), 109.0 / 108.0);
    // Loss is the share by which the arrival rate falls short of the stamped rate: 1 - 0.9174 /
    // 1.0093, about 0.091.
    EXPECT_DOUBLE_EQ(statistics.LossRate(), 1 - (100.0 / 109.0) / (109.0 / 108.0));
    EXPECT_TRUE(log.Contains(
        "JBS (f): Arrival frequency statistics (#ticks=109, #used-frames=100): -----------------"));
    EXPECT_TRUE(log.Contains("JBS (f):   Arrival rate: 0.917431"));
    // The 109 ticks hold ten full groups of ten; the nine left over give no sample.
    EXPECT_TRUE(
        log.Contains("JBS (f):   Arrivalcounts per 10 gets: Histogram (in Arrivalcounts "
                     "per 10 gets)(#samples=10): "));
    // The next block counts its stamps from the last one: 10 more over 10 ticks.
    for (int stamp = 111; stamp <= 120; ++stamp)
    {
        statistics.AddArrival(stamp);
        statistics.Tick();
    }
    // The report before this one ended its block. Ten arrivals for the ten stamps after 110 mean
    // no loss, while counts carried over would still include the ten missing stamps.
    statistics.Report(L"JBS (f): ");
    EXPECT_DOUBLE_EQ(statistics.StampedArrivalRate(), 1.0);
    EXPECT_DOUBLE_EQ(statistics.LossRate(), 0.0);
}

}  // namespace
