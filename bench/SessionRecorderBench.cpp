// Recording of session commands: screen updates of 2 KiB (half repeating
// screen content, half noise) handed to the recorder, a key frame every 250
// commands, each block compressed in one call when it is written, in
// commands per second; beside zlib's one-call compression of the same
// records' bytes alone.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <zlib.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "gui/server/recording/CSessionRecorder.h"
#include "tests/support/gui/RecorderFakes.h"

namespace
{

constexpr int kCommandsPerBlock = 250;
constexpr std::size_t kUpdateBytes = 2048;

std::vector<klhelper::BCommand> Updates(int count)
{
    std::vector<klhelper::BCommand> updates;
    std::uint32_t seed = 7;
    std::vector<std::uint8_t> pixels(kUpdateBytes);
    for (int i = 0; i < count; ++i)
    {
        for (std::size_t b = 0; b < pixels.size(); ++b)
        {
            seed = seed * 1103515245u + 12345u;
            pixels[b] = b < kUpdateBytes / 2 ? static_cast<std::uint8_t>((b / 16 + i) & 0xFF)
                                             : static_cast<std::uint8_t>(seed >> 24);
        }
        klhelper::BCommand update(2);
        update.AddParamUInt(0, 1);
        update.AddParam(1, pixels.data(), static_cast<std::int32_t>(pixels.size()));
        updates.push_back(update);
    }
    return updates;
}

void BM_RecordCommandsIntoCompressedBlocks(benchmark::State& state)
{
    const std::vector<klhelper::BCommand> updates = Updates(kCommandsPerBlock);
    char folderTemplate[] = "/tmp/kl-recording-bench-XXXXXX";
    const std::string folder = mkdtemp(folderTemplate);
    std::uint64_t tick = 1000000;
    klgui::RecorderEnvironment environment;
    environment.tickCount = [&tick] { return tick; };
    environment.postToMainThread = [](std::function<void()> work) { work(); };
    environment.temporaryFolder = [&folder] { return folder; };
    environment.settings = [] { return klgui::RecorderSettings(); };
    std::vector<std::wstring> files;
    environment.store = [&files](int, const klgui::StoreSessionFileHelper::Parameters& p)
    { files.push_back(p.temporaryPath); };
    int recordings = 0;
    const auto session = std::make_shared<kltest::FakeRecordedSession>();
    session->keepSent = false;
    session->mode = 1;
    session->partnerName = L"bench";
    session->hasParticipantManager = false;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::tm time{};
        time.tm_year = 120;
        time.tm_sec = recordings % 60;
        time.tm_min = recordings / 60 % 60;
        time.tm_hour = recordings / 3600;
        ++recordings;
        environment.localTime = [time] { return time; };
        auto recorder = kltest::TestRecorder::Create(environment);
        recorder->SetServerClientBase(session);
        recorder->StartRecording(klgui::CSessionRecorder::StoreWithDialog, L"");
        state.ResumeTiming();
        for (int block = 0; block < 8; ++block)
        {
            tick += 10001;
            recorder->IsKeyFrameDue();
            recorder->KeyFrameReady();
            klhelper::BCommand full(25);
            recorder->Send(full, 0, 0, {}, 0);
            for (const klhelper::BCommand& update : updates)
            {
                recorder->RecordCommand(update);
            }
        }
        recorder->StopRecording();
    }
    for (const std::wstring& file : files)
    {
        unlink(klhelper::WStringToUtf8(file).c_str());
    }
    rmdir(folder.c_str());
    state.SetItemsProcessed(state.iterations() * 8 * kCommandsPerBlock);
}
BENCHMARK(BM_RecordCommandsIntoCompressedBlocks)->Unit(benchmark::kMillisecond);

// The same records (CR LF, time stamp, CR LF, command) compressed in one
// zlib call per block, with nothing around it.
void BM_ZlibAloneOnTheSameRecords(benchmark::State& state)
{
    const std::vector<klhelper::BCommand> updates = Updates(kCommandsPerBlock);
    std::vector<std::uint8_t> raw;
    for (const klhelper::BCommand& update : updates)
    {
        const std::uint8_t stamp[8] = {0x0D, 0x0A, 1, 0, 0, 0, 0x0D, 0x0A};
        raw.insert(raw.end(), stamp, stamp + 8);
        const klhelper::ByteArrayTuple bytes = update.Serialize();
        raw.insert(raw.end(), bytes.Data(), bytes.Data() + bytes.Length());
    }
    std::vector<std::uint8_t> out(compressBound(raw.size()));
    for (auto _ : state)
    {
        for (int block = 0; block < 8; ++block)
        {
            uLongf size = out.size();
            compress(out.data(), &size, raw.data(), raw.size());
            benchmark::DoNotOptimize(out[0]);
        }
    }
    state.SetItemsProcessed(state.iterations() * 8 * kCommandsPerBlock);
}
BENCHMARK(BM_ZlibAloneOnTheSameRecords)->Unit(benchmark::kMillisecond);

}  // namespace
