/*
 * Checks which records the jitter event log keeps for the units and clock ticks that pass through
 * a filter, and how the mode number decides whether a file is opened at all. A recorder held in
 * memory is installed before a filter or log opens its file, and each file it hands out writes
 * into a record that the recorder owns. The tests read those records afterwards, in the first test
 * once the filter is gone.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/LogFileCapture.h"

#include "media/audio/capture/ControlDataMuteChannel.h"
#include "media/audio/hub/AudioJitterBufferFilter.h"
#include "media/pipeline/units/ControlData.h"
#include "media/voip/AudioFrameEncoded.h"
#include "media/voip/jitter/JitterEventLog.h"
#include "media/voip/jitter/JitterRecorderFiles.h"

namespace
{

using klmultimedia::IJitterRecorderFiles;

struct RecordedEventFile
{
    int mode = 0;
    std::wstring name;
    std::wstring header;
    std::vector<std::pair<int, std::int32_t>> records;  // type, stamp
    bool flushed = false;
};

// The application's recorder as the tests see it: files kept in memory.
class InMemoryRecorderFiles : public IJitterRecorderFiles
{
public:
    class File : public klmultimedia::IJitterEventFile
    {
    public:
        explicit File(RecordedEventFile& record) : m_record(record) {}
        void WriteHeader(const std::wstring& text) override { m_record.header = text; }
        void WriteRecord(std::uint8_t type, std::int64_t, std::int32_t stamp) override
        {
            // The 64-bit argument is left out of the record, so the expected list depends on type
            // and stamp alone.
            m_record.records.emplace_back(type, stamp);
        }
        void Flush() override { m_record.flushed = true; }

    private:
        // Owned by the recorder, not by this file, so it can still be read after the file has been
        // destroyed.
        RecordedEventFile& m_record;
    };

    std::unique_ptr<klmultimedia::IJitterEventFile> OpenEventFile(
        int mode, const std::wstring& baseName) override
    {
        files.push_back(std::make_unique<RecordedEventFile>());
        files.back()->mode = mode;
        files.back()->name = baseName;
        return std::make_unique<File>(*files.back());
    }
    std::FILE* OpenMatrixFallback(const std::wstring&, std::string&) override { return nullptr; }

    // Held by pointer because each open file keeps a reference to its record, which a growing
    // vector would otherwise move.
    std::vector<std::unique_ptr<RecordedEventFile>> files;
};

// Installs the in-memory recorder for one test and takes it away again.
struct InstalledRecorderFiles
{
    InstalledRecorderFiles() { klmultimedia::InstallJitterRecorderFiles(files); }
    // Without this the recorder would stay installed for later tests, and the case of a missing
    // recorder could not be reached.
    ~InstalledRecorderFiles() { klmultimedia::InstallJitterRecorderFiles(nullptr); }
    std::shared_ptr<InMemoryRecorderFiles> files = std::make_shared<InMemoryRecorderFiles>();
};

TEST(JitterEventLogTest, RecordsUnitsAndTicksOfAFilter)
{
    const InstalledRecorderFiles installed;
    klmultimedia::JitterBufferSettings settings;
    settings.jitterLoggingMode = 3;
    {
        // The inner scope destroys the filter first, so the checks below see everything it wrote
        // up to its end.
        auto filter = klmultimedia::AudioJitterBufferFilter::Create(20.0, settings);
        filter->SetName(L"Ann");
        auto frame = std::make_shared<klmultimedia::AudioFrameEncoded>();
        frame->SetSequenceNumber(7);
        filter->Process(frame);
        auto sending = std::make_shared<MultimediaPipeline::ControlDataSenderStatus>();
        sending->SetStatus(1);
        sending->SetSequenceNumber(7);
        filter->Process(sending);
        // No status is set here: the default counts as stopped and gives type 3, where status 1
        // above gave type 2.
        auto stopped = std::make_shared<MultimediaPipeline::ControlDataSenderStatus>();
        stopped->SetSequenceNumber(8);
        filter->Process(stopped);
        filter->Process(std::make_shared<klmultimedia::ControlDataMuteChannel>(9));
        auto reset = std::make_shared<MultimediaPipeline::ControlDataReset>(1);
        reset->SetSequenceNumber(10);
        filter->Process(reset);
        filter->Process(std::make_shared<MultimediaPipeline::ControlDataEndOfStream>());
        filter->OnClockTick(0, false, 1'000'000);
        filter->OnClockTick(1, true, 1'020'000);
    }
    ASSERT_EQ(installed.files->files.size(), 1u);
    const auto& file = *installed.files->files.front();
    EXPECT_EQ(file.mode, IJitterRecorderFiles::kModeText);
    EXPECT_EQ(file.name, L"JitterLog-Ann");
    EXPECT_FALSE(file.header.empty());
    // Units appear in arrival order with their sequence number as stamp. The end of stream leaves
    // no record, and the ticks give 100 for false and 101 for true, both with stamp 0.
    EXPECT_EQ(file.records, (std::vector<std::pair<int, std::int32_t>>{
                                {1, 7}, {2, 7}, {3, 8}, {7, 9}, {4, 10}, {100, 0}, {101, 0}}));
    EXPECT_TRUE(file.flushed);
}

TEST(JitterEventLogTest, ModesAndAMissingRecorder)
{
    {
        const InstalledRecorderFiles installed;
        klmultimedia::JitterEventLog off;
        // Mode 0 opens no file, and a tick on such a log must leave no trace.
        off.Open(0, L"x", L"h");
        off.OnTick(false);
        EXPECT_TRUE(installed.files->files.empty());
        klmultimedia::JitterEventLog binary;
        binary.Open(1, L"y", L"h");
        ASSERT_EQ(installed.files->files.size(), 1u);
        EXPECT_EQ(installed.files->files[0]->mode, IJitterRecorderFiles::kModeBinary);
    }
    // Asked for but without a recorder: said once, and nothing breaks.
    const kltest::LogFileCapture log;
    klmultimedia::JitterEventLog unrecorded;
    unrecorded.Open(2, L"z", L"h");
    unrecorded.OnTick(true);
    unrecorded.Close();
    EXPECT_EQ(
        log.CountContaining("no jitter recorder in this process, \"JitterLog-z\" is not written"),
        1u)
        << log.Text();
}

}  // namespace
