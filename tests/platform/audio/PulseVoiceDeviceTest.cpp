#include "platform/audio/pulse/PulseVoiceDevice.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/pulse/PulseAudioHardware.h"
#include "platform/audio/pulse/PulseLoopLock.h"
#include "platform/files/FileDescriptor.h"
#include "tests/support/BackgroundProcess.h"
#include "tests/support/Polling.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/ToneFrequency.h"

namespace
{

using klplatform::PulseAudioHardware;
using klplatform::PulseVoiceDevice;
using klplatform::VoiceDevice;
using kltest::PrivateSoundServer;

constexpr double kVoiceTestPi = 3.14159265358979323846;
constexpr std::uint32_t kVoiceTestBlockFrames = 320;  // 20 ms
// Less than the playback's least reading over a second once it keeps a
// block more than its two start blocks (see LeastPlaybackBufferOverASecond).
constexpr long kVoiceTestTwoBlocksMicroseconds = 40000;

double ToneFrequency(const std::vector<float>& samples)
{
    return kltest::ToneFrequency(samples, VoiceDevice::kSampleRate, 0.05F);
}

// What the speakers played: a stream that ran dry for a moment on a busy
// machine holds a stretch of silence, which must not read as a lower pitch.
double PlayedToneFrequency(const std::vector<float>& samples)
{
    return kltest::ToneFrequencyAcrossGaps(samples, VoiceDevice::kSampleRate, 0.05F);
}

// The "Latency: N usec" figures of a pactl listing, in microseconds.
std::vector<long> ListedLatencies(const std::string& listing, const std::string& label)
{
    std::vector<long> found;
    const std::regex line("^\\s*" + label + ": (\\d+) usec", std::regex::multiline);
    for (auto it = std::sregex_iterator(listing.begin(), listing.end(), line);
         it != std::sregex_iterator(); ++it)
    {
        found.push_back(std::stol((*it)[1]));
    }
    return found;
}

// The one `label` latency of the entry of a pactl listing that holds
// `marker`, entries starting with `header` (-1: no such entry, or not one
// figure).
long EntryLatency(const std::string& listing, const std::string& marker, const std::string& header,
                  const std::string& label)
{
    const std::size_t named = listing.find(marker);
    const std::size_t entry = named == std::string::npos ? named : listing.rfind(header, named);
    if (entry == std::string::npos)
    {
        return -1;
    }
    const auto latencies =
        ListedLatencies(listing.substr(entry, listing.find(header, named) - entry), label);
    return latencies.size() == 1 ? latencies[0] : -1;
}

// The longest run of near-silent samples between the first and the last loud
// one: a tone holds none longer than a sample or two.
std::size_t LongestHoleInTone(const std::vector<float>& samples)
{
    std::size_t first = samples.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        if (std::fabs(samples[i]) > 0.1F)
        {
            first = std::min(first, i);
            last = i;
        }
    }
    std::size_t longest = 0;
    std::size_t run = 0;
    for (std::size_t i = first; i < last; ++i)
    {
        run = std::fabs(samples[i]) < 1e-3F ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The runs of a tone between its holes (runs of at least `hole` near-silent
// samples), in samples, and the longest of those holes; the edges before the
// first loud sample and after the last are neither.
struct ToneRuns
{
    std::vector<std::size_t> runs;
    std::size_t longestHole = 0;
};

ToneRuns SplitTone(const std::vector<float>& samples, std::size_t hole)
{
    ToneRuns found;
    std::size_t runStart = samples.size();
    std::size_t quiet = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        if (std::fabs(samples[i]) < 1e-3F)
        {
            ++quiet;
            continue;
        }
        if (runStart == samples.size())
        {
            runStart = i;
        }
        else if (quiet >= hole)
        {
            found.runs.push_back(i - quiet - runStart);
            found.longestHole = std::max(found.longestHole, quiet);
            runStart = i;
        }
        quiet = 0;
    }
    if (runStart < samples.size())
    {
        found.runs.push_back(samples.size() - quiet - runStart);
    }
    return found;
}

// Checks that each run of `tone` but the first and the last (those of the
// start and the stop) is a whole number of runs of `toneRun` samples, from
// one to `mostJoined`, give or take `blur` samples (resampling on the way
// blurs the edges); the count of those of more than one (pauses between them
// went).
std::size_t JoinedToneRuns(const ToneRuns& tone, std::size_t toneRun, std::size_t blur,
                           std::size_t mostJoined)
{
    std::size_t joined = 0;
    for (std::size_t run = 1; run + 1 < tone.runs.size(); ++run)
    {
        const std::size_t length = tone.runs[run];
        const std::size_t whole = (length + blur) / toneRun;
        const std::size_t off =
            std::max(length, whole * toneRun) - std::min(length, whole * toneRun);
        EXPECT_TRUE(whole >= 1 && whole <= mostJoined && off <= blur)
            << "run " << run << " of " << length << " samples";
        joined += whole > 1 ? 1 : 0;
    }
    return joined;
}

std::vector<float> ReadFloats(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// A clock of its own on a thread of its own: every 5 ms (a late step catches
// up) it hands `step` how many units of `rate` a second are due since it
// started, until it goes away. Declared last in its owner, so that it stops
// before what `step` uses goes.
class PacedClock
{
public:
    PacedClock(double rate, std::function<void(std::uint64_t)> step)
        : m_thread(
              [this, rate, step = std::move(step)]
              {
                  const auto start = std::chrono::steady_clock::now();
                  while (m_running)
                  {
                      const double seconds =
                          std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                              .count();
                      step(static_cast<std::uint64_t>(seconds * rate));
                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                  }
              })
    {
    }
    ~PacedClock()
    {
        m_running = false;
        m_thread.join();
    }
    PacedClock(const PacedClock&) = delete;
    PacedClock& operator=(const PacedClock&) = delete;

private:
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};

// Silence written into a pipe at `rate` samples a second by a clock of its
// own. Its writes never wait: a pipe source without a stream reads nothing,
// and a writer blocked on its full pipe would never see that it is to end.
class PacedPipeWriter
{
public:
    PacedPipeWriter(const std::string& path, double rate)
        // The pipe source holds the pipe open for reading: this open does
        // not wait.
        : m_pipe(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC))
    {
        if (m_pipe.IsValid())
        {
            m_clock.emplace(rate, [this](std::uint64_t due) { Write(due); });
        }
    }

    bool Opened() const { return m_pipe.IsValid(); }

private:
    void Write(std::uint64_t due)
    {
        while (m_written < due)
        {
            const auto count = std::min<std::uint64_t>(due - m_written, m_silence.size());
            if (::write(m_pipe.Get(), m_silence.data(), count * sizeof(float)) <= 0)
            {
                break;
            }
            m_written += count;
        }
    }

    klplatform::FileDescriptor m_pipe;
    // Writes of at most PIPE_BUF bytes go whole or not at all.
    const std::vector<float> m_silence = std::vector<float>(PIPE_BUF / sizeof(float), 0.0F);
    std::uint64_t m_written = 0;
    std::optional<PacedClock> m_clock;
};

// The device on the far end of a pipe sink, as a wireless headset is on the
// far end of its link: it takes `rate` frames of `channels` floats a second
// from the pipe by a clock of its own, and keeps the first channel of what
// it took. The sink keeps the pipe full, so that the pipe's size is the
// latency the sink reports.
class PacedPipeReader
{
public:
    PacedPipeReader(const std::string& path, std::uint32_t rate, std::uint32_t channels,
                    int pipeBytes)
        // The pipe sink holds the pipe open for writing: this open does not
        // wait.
        : m_pipe(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), m_channels(channels)
    {
        if (m_pipe.IsValid() && ::fcntl(m_pipe.Get(), F_SETPIPE_SZ, pipeBytes) >= 0)
        {
            m_clock.emplace(rate, [this](std::uint64_t due) { Read(due); });
        }
    }

    bool Reading() const { return m_clock.has_value(); }

    std::vector<float> Played()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_played;
    }

private:
    void Read(std::uint64_t dueFrames)
    {
        const std::size_t frameBytes = m_channels * sizeof(float);
        const std::uint64_t due = dueFrames * frameBytes;
        m_step.resize(due > m_read ? due - m_read : 0);
        const auto got = m_step.empty() ? 0 : ::read(m_pipe.Get(), m_step.data(), m_step.size());
        if (got <= 0)
        {
            return;
        }
        m_read += static_cast<std::uint64_t>(got);
        m_taken.insert(m_taken.end(), m_step.begin(), m_step.begin() + got);
        const std::size_t frames = m_taken.size() / frameBytes;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (std::size_t frame = 0; frame < frames; ++frame)
        {
            float sample = 0;
            std::memcpy(&sample, m_taken.data() + frame * frameBytes, sizeof sample);
            m_played.push_back(sample);
        }
        m_taken.erase(m_taken.begin(),
                      m_taken.begin() + static_cast<std::ptrdiff_t>(frames * frameBytes));
    }

    klplatform::FileDescriptor m_pipe;
    const std::uint32_t m_channels;
    // The clock's thread alone uses these.
    std::vector<char> m_taken;
    std::vector<char> m_step;
    std::uint64_t m_read = 0;
    std::mutex m_mutex;
    std::vector<float> m_played;
    std::optional<PacedClock> m_clock;
};

class PulseVoiceDeviceTest : public ::testing::Test
{
protected:
    static constexpr const char* kHeadsetSink = "kl_test_headset";
    static constexpr std::uint32_t kHeadsetRate = 48000;
    static constexpr std::uint32_t kHeadsetChannels = 2;
    // The pipe to the headset: what the sink wrote into it reaches the
    // device that many frames later.
    static constexpr int kHeadsetPipeBytes = 128 * 1024;
    static constexpr std::size_t kHeadsetPipeFrames =
        kHeadsetPipeBytes / (kHeadsetChannels * sizeof(float));

    void SetUp() override
    {
        if (!m_server.Started())
        {
            GTEST_SKIP() << m_server.Error();
        }
        if (!kltest::ToolAvailable("sox") || !kltest::ToolAvailable("paplay"))
        {
            GTEST_SKIP() << "sox and paplay are not installed";
        }
        std::string error;
        m_hardware = PulseAudioHardware::Connect(m_server.Server(), error);
        ASSERT_NE(m_hardware, nullptr) << error;
        m_speaker = m_hardware->DeviceForUid(PrivateSoundServer::kSpeakerSink);
        m_microphone = m_hardware->DeviceForUid(PrivateSoundServer::kMicrophoneSource);
        m_device = std::make_shared<PulseVoiceDevice>(*m_hardware);
        ASSERT_TRUE(m_device->SetBufferFrameSize(m_microphone, kVoiceTestBlockFrames));
    }
    void TearDown() override
    {
        if (m_device)
        {
            m_device->Close();
        }
    }

    // Writes the next block of a tone of `frequency` (0: silence) to `block`.
    void RenderTone(VoiceDevice::RenderBlock& block, double frequency)
    {
        block.frames = block.capacityFrames;
        for (std::uint32_t i = 0; i < block.frames; ++i, ++m_phase)
        {
            block.samples[i] = static_cast<float>(
                0.5 * std::sin(2 * kVoiceTestPi * frequency * m_phase / VoiceDevice::kSampleRate));
        }
        block.silence = frequency == 0;
    }

    // Keeps a captured block (the input handler's part).
    void KeepInput(std::uint32_t frames)
    {
        std::vector<float> block(frames);
        EXPECT_TRUE(m_device->RenderInput(block.data(), frames));
        EXPECT_FALSE(m_device->RenderInput(block.data(), frames + 1));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_order += 'I';
        m_blockSizes.push_back(frames);
        m_captured.insert(m_captured.end(), block.begin(), block.end());
    }

    // Opens the device with a render handler that plays `frequency` (0:
    // silence), with a block of silence after every `pauseAfter` blocks
    // where it is not 0, and an input handler that keeps what it captured.
    void OpenWithTone(double frequency, std::uint32_t pauseAfter = 0)
    {
        ASSERT_TRUE(m_device->Open(
            m_speaker, m_microphone,
            [this, frequency, pauseAfter](VoiceDevice::RenderBlock& block)
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_order += 'R';
                m_renderTimes.push_back(std::chrono::steady_clock::now());
                const bool pause = pauseAfter != 0 && ++m_rendered % (pauseAfter + 1) == 0;
                RenderTone(block, pause ? 0 : frequency);
            },
            [this](std::uint32_t frames) { KeepInput(frames); }));
    }

    std::size_t CapturedFrames()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_captured.size();
    }

    // The longest wait between two blocks the handler rendered after `from`.
    std::chrono::steady_clock::duration LongestRenderGapAfter(
        std::chrono::steady_clock::time_point from)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::chrono::steady_clock::duration longest{};
        for (std::size_t i = 1; i < m_renderTimes.size(); ++i)
        {
            if (m_renderTimes[i - 1] >= from)
            {
                longest = std::max(longest, m_renderTimes[i] - m_renderTimes[i - 1]);
            }
        }
        return longest;
    }

    std::size_t Cycles()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_blockSizes.size();
    }

    // Readers of both sinks' monitors at a low latency, as a sound card's
    // periods keep a sink going (an idle null sink renders two seconds ahead
    // and asks a new stream for nothing until they ran out); true once both
    // sinks are back on such a period.
    bool PaceTheSinks()
    {
        for (const char* sink :
             {PrivateSoundServer::kSpeakerSink, PrivateSoundServer::kMicrophoneSink})
        {
            m_pacers.push_back(std::make_unique<kltest::BackgroundProcess>(
                m_server.ClientCommand("parecord", {"--device", std::string(sink) + ".monitor",
                                                    "--raw", "--latency-msec=10", "/dev/null"})));
        }
        return kltest::WaitUntil(
            [this]
            {
                const auto latencies =
                    ListedLatencies(m_server.Control({"list", "sinks"}).output, "Latency");
                return !latencies.empty() &&
                       *std::max_element(latencies.begin(), latencies.end()) < 50000;
            },
            std::chrono::seconds(5));
    }

    // A recorder of what the speakers play (their sink's monitor), as raw
    // 16 kHz mono floats at `path`.
    std::unique_ptr<kltest::BackgroundProcess> RecordTheSpeakers(const std::string& path)
    {
        return std::make_unique<kltest::BackgroundProcess>(m_server.ClientCommand(
            "parecord",
            {"--device", std::string(PrivateSoundServer::kSpeakerSink) + ".monitor", "--raw",
             "--latency-msec=20", "--format=float32le", "--rate=16000", "--channels=1", path}));
    }

    // What the voice's playback stream holds ahead of the sink.
    long PlaybackBufferMicroseconds()
    {
        return EntryLatency(m_server.Control({"list", "sink-inputs"}).output, "\"Voice playback\"",
                            "Sink Input #", "Buffer Latency");
    }

    // Speakers with a long latency of their own, as the default output: a
    // pipe sink whose pipe holds some 340 ms (128 KiB of 48 kHz stereo
    // floats), and the device that reads it at its far end; none where the
    // sink could not be made (the test failed then).
    std::unique_ptr<PacedPipeReader> PlugInAHeadset()
    {
        const std::string fifo = m_server.Folder() + "/" + kHeadsetSink;
        const auto loaded = m_server.Control(
            {"load-module", "module-pipe-sink", std::string("sink_name=") + kHeadsetSink,
             "file=" + fifo, "format=float32le", "rate=" + std::to_string(kHeadsetRate),
             "channels=" + std::to_string(kHeadsetChannels)});
        EXPECT_EQ(loaded.exitStatus, 0) << loaded.output;
        auto headset = std::make_unique<PacedPipeReader>(fifo, kHeadsetRate, kHeadsetChannels,
                                                         kHeadsetPipeBytes);
        EXPECT_TRUE(headset->Reading()) << fifo;
        const bool listed = kltest::WaitUntil(
            [this] { return (m_speaker = m_hardware->DeviceForUid(kHeadsetSink)) != 0; });
        EXPECT_TRUE(listed);
        return loaded.exitStatus == 0 && headset->Reading() && listed ? std::move(headset)
                                                                      : nullptr;
    }

    // True once the headset's sink holds far more than the playback's own
    // length.
    bool TheHeadsetHoldsItsOwn()
    {
        long latency = -1;
        const bool holds = kltest::WaitUntil(
            [&]
            {
                latency = SinkLatencyMicroseconds(kHeadsetSink);
                return latency > 200000;
            });
        EXPECT_TRUE(holds) << latency << " usec";
        return holds;
    }

    // What the sink `name` holds ahead of its device (-1: not listed).
    long SinkLatencyMicroseconds(const std::string& name)
    {
        return EntryLatency(m_server.Control({"list", "sinks"}).output, "Name: " + name + "\n",
                            "Sink #", "Latency");
    }

    // The least of the readings of PlaybackBufferMicroseconds over a
    // second, about fifteen (-1: none). Real time: what the sink takes
    // between the writes is the subject. The server counts what a stream
    // holds in the sink's takes of half a block, so the two blocks the
    // playback keeps read 20.5, 30.5 or 40.5 ms by the moment of the reading
    // (40.5 just after a write, about half of the time), and a third block
    // never less than 40.5: so many readings see the two blocks below two
    // blocks' time all but always (ten a second apart missed it in two of
    // forty runs of a loaded machine).
    long LeastPlaybackBufferOverASecond()
    {
        long least = -1;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < end)
        {
            const long held = PlaybackBufferMicroseconds();
            if (held >= 0 && (least < 0 || held < least))
            {
                least = held;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return least;
    }

    // Holds the sound server's main loop, as a busy machine does not run it.
    void HoldTheMainLoop(std::chrono::milliseconds hold)
    {
        klplatform::PulseLoopLock lock(m_hardware->MainLoop());
        std::this_thread::sleep_for(hold);
    }

    PrivateSoundServer m_server;
    std::unique_ptr<PulseAudioHardware> m_hardware;
    std::shared_ptr<PulseVoiceDevice> m_device;
    std::uint32_t m_speaker = 0;
    std::uint32_t m_microphone = 0;
    std::mutex m_mutex;
    std::string m_order;
    std::vector<std::uint32_t> m_blockSizes;
    std::vector<float> m_captured;
    std::vector<std::chrono::steady_clock::time_point> m_renderTimes;
    std::uint64_t m_phase = 0;
    std::uint64_t m_rendered = 0;
    std::vector<std::unique_ptr<kltest::BackgroundProcess>> m_pacers;
};

TEST_F(PulseVoiceDeviceTest, ATonePlayedIntoTheMicrophoneArrivesAtItsFrequencyInBlocks)
{
    // 48 kHz stereo, as a desktop's sound runs: the server converts it.
    const std::string tone = m_server.Folder() + "/tone.wav";
    ASSERT_EQ(kltest::RunProcess({"sox", "-n", "-r", "48000", "-c", "2", tone, "synth", "2", "sine",
                                  "1000", "vol", "0.5"})
                  .exitStatus,
              0);
    OpenWithTone(0);
    ASSERT_TRUE(m_device->Start());
    EXPECT_TRUE(m_device->IsRunning());
    const auto played = kltest::RunProcess(
        m_server.ClientCommand("paplay", {"--device", PrivateSoundServer::kMicrophoneSink, tone}),
        kltest::ErrorOutput::Capture);
    ASSERT_EQ(played.exitStatus, 0) << played.output;
    m_device->Stop();
    EXPECT_FALSE(m_device->IsRunning());

    std::lock_guard<std::mutex> lock(m_mutex);
    EXPECT_NEAR(ToneFrequency(m_captured), 1000.0, 10.0);
    for (const auto frames : m_blockSizes)
    {
        ASSERT_EQ(frames, kVoiceTestBlockFrames);
    }
    // Render before input in every cycle.
    for (std::size_t i = 0; i + 1 < m_order.size(); i += 2)
    {
        ASSERT_EQ(m_order.substr(i, 2), "RI") << "at " << i;
    }
}

TEST_F(PulseVoiceDeviceTest, WhatTheRenderHandlerPlaysIsRecordedAtTheSpeakers)
{
    const std::string recording = m_server.Folder() + "/speaker.raw";
    const auto recorder = RecordTheSpeakers(recording);
    ASSERT_TRUE(recorder->Started());
    OpenWithTone(440);
    ASSERT_TRUE(m_device->Start());
    // What the speaker played so far, as the recorder wrote it.
    std::vector<float> samples;
    const auto readRecording = [&]
    {
        samples = ReadFloats(recording);
        return ToneFrequency(samples) > 0;
    };
    ASSERT_TRUE(kltest::WaitUntil(readRecording)) << samples.size() << " samples recorded";
    m_device->Stop();
    EXPECT_NEAR(PlayedToneFrequency(samples), 440.0, 5.0);
    float peak = 0;
    for (const auto s : samples)
    {
        peak = std::max(peak, std::fabs(s));
    }
    EXPECT_NEAR(peak, 0.5F, 0.05F);
}

TEST_F(PulseVoiceDeviceTest, AMainLoopHeldUpCutsNoSilenceIntoTheVoiceNorLeavesThePlaybackLate)
{
    // Held longer than the watchdog waits for a silent source: what the
    // microphone sent meanwhile comes after the hold, in full.
    constexpr auto kHold = std::chrono::milliseconds(300);
    const std::string tone = m_server.Folder() + "/tone.wav";
    ASSERT_EQ(kltest::RunProcess({"sox", "-n", "-r", "16000", "-c", "1", tone, "synth", "3", "sine",
                                  "700", "vol", "0.5"})
                  .exitStatus,
              0);
    ASSERT_TRUE(PaceTheSinks());
    OpenWithTone(440);
    ASSERT_TRUE(m_device->Start());
    // The player's own buffer is long, so that it never runs dry itself.
    kltest::BackgroundProcess player(m_server.ClientCommand(
        "paplay", {"--device", PrivateSoundServer::kMicrophoneSink, "--latency-msec=300", tone}));
    ASSERT_TRUE(player.Started());
    ASSERT_TRUE(kltest::WaitUntil(
        [this]
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            return ToneFrequency(m_captured) > 0;
        }));
    std::chrono::steady_clock::time_point released;
    for (int hold = 0; hold < 2; ++hold)
    {
        HoldTheMainLoop(kHold);
        released = std::chrono::steady_clock::now();
        const std::size_t cycles = Cycles();
        ASSERT_TRUE(kltest::WaitUntil([&] { return Cycles() >= cycles + 25; }));
    }
    // Within the second after, before a window of drift could drop a
    // surplus (the tone has no pause for it): the playback took its two
    // start blocks and no more, so that the least it holds ahead of the
    // sink is a block and what the sink has not yet taken of the next, where
    // a third block of the catching up would keep it at two blocks at
    // least.
    const long least = LeastPlaybackBufferOverASecond();
    m_device->Stop();
    player.Finish();
    // A busy machine that held the cycles up once more on its own, after
    // the holds' catching up and without running the playback dry, has the
    // microphone's blocks come together, and the playback keeps that block
    // until the voice pauses, as it should: the bound stands for the holds
    // alone, where no cycle waited a block and a half.
    const auto longestGap = LongestRenderGapAfter(released + std::chrono::milliseconds(100));

    std::lock_guard<std::mutex> lock(m_mutex);
    EXPECT_NEAR(ToneFrequency(m_captured), 700.0, 10.0);
    EXPECT_LT(LongestHoleInTone(m_captured), 4U);
    ASSERT_GE(least, 0);
    if (longestGap < std::chrono::milliseconds(30))
    {
        EXPECT_LT(least, kVoiceTestTwoBlocksMicroseconds);
    }
    else
    {
        std::cout << "A cycle waited "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(longestGap).count()
                  << " ms after the holds: the playback may keep a block of it (" << least
                  << " us held at least)\n";
    }
}

// Blocks that come all at once (a source that caught up after a hold-up)
// leave the playback holding more than it started with: the surplus goes at
// the pauses of the voice, down to the two blocks it starts with, so that
// the voice is not late by it from then on. Measured here: what the playback
// holds ahead of the sink, above three blocks once the burst came; then, the
// least over a second, which is below two blocks with the surplus gone and
// two blocks at least where a block of it stays.
TEST_F(PulseVoiceDeviceTest, ABurstOfBlocksLeavesThePlaybackAsLateAsItStarted)
{
    constexpr long kBurstMicroseconds = 60000;
    ASSERT_TRUE(PaceTheSinks());
    OpenWithTone(440, 4);
    ASSERT_TRUE(m_device->Start());
    ASSERT_TRUE(kltest::WaitUntil([this] { return Cycles() > 25; }));
    // Three blocks at once beside the cycles' own (the handler gives one
    // whenever it is called). The surplus goes after a window of four
    // answers of eight blocks at the earliest, long after a reading; a
    // burst that came while a busy machine ran the playback dry only filled
    // it to its start blocks, and the next one lands.
    ASSERT_TRUE(kltest::WaitUntil(
        [this]
        {
            m_device->PlaybackReady();
            return PlaybackBufferMicroseconds() > kBurstMicroseconds;
        },
        std::chrono::seconds(5)));
    const auto held = [this]
    {
        const long microseconds = PlaybackBufferMicroseconds();
        return microseconds >= 0 && microseconds < kVoiceTestTwoBlocksMicroseconds;
    };
    ASSERT_TRUE(kltest::WaitUntil(held));
    // Back where it started, and it stays there (a reading in a moment's
    // running dry is low too).
    const long least = LeastPlaybackBufferOverASecond();
    m_device->Stop();
    ASSERT_GE(least, 0);
    EXPECT_LT(least, kVoiceTestTwoBlocksMicroseconds);
}

// Speakers with a latency of their own (a wireless headset's buffer, a
// network sink): a pipe sink, read by the device on its far end at its own
// pace. The sink's fixed latency is its own buffer of 4096 bytes, about
// 10.67 ms of 48 kHz stereo floats: just above the half block the server
// gives a sink for the playback, so this covers a sink latency that is not
// the playback's share, however close to it. The 128 KiB pipe (some 340 ms)
// raises only the latency the sink reports. What the sink holds is not the
// playback's surplus: no block is dropped for it, and the tone comes to the
// device in its runs of four blocks between the pauses, each whole and none
// joined.
TEST_F(PulseVoiceDeviceTest, SpeakersWithALongLatencyOfTheirOwnPlayEveryBlock)
{
    constexpr std::size_t kHeadsetBlock = kVoiceTestBlockFrames * kHeadsetRate / 16000;
    constexpr std::size_t kToneRun = 4 * kHeadsetBlock;
    // Resampling on the way blurs the edges by a few samples.
    constexpr std::size_t kBlur = 3 * 48;
    constexpr auto kRun = std::chrono::seconds(4);
    ASSERT_TRUE(PaceTheSinks());
    const auto headset = PlugInAHeadset();
    ASSERT_TRUE(headset);
    OpenWithTone(440, 4);
    ASSERT_TRUE(m_device->Start());
    ASSERT_TRUE(TheHeadsetHoldsItsOwn());
    // What the sink wrote before its pipe was full (the start, when the
    // playback ran dry now and then as it must) reaches the device until
    // the pipe's depth past this; however long the set-up took, what
    // follows is the sink holding its own.
    const std::size_t settled = headset->Played().size() + kHeadsetPipeFrames;
    // Real time: what the sink keeps of its own over a while is the subject.
    std::this_thread::sleep_for(kRun);
    m_device->Stop();

    // The tone's runs are whole, and one pause at most went: the surplus of
    // the start (the first captured blocks may come at once), where what
    // the sink keeps counted as surplus made every pause go, and the tone's
    // own blocks with them.
    const auto played = headset->Played();
    ASSERT_GT(played.size(), settled + kHeadsetRate * 2);
    const auto tone = SplitTone(
        std::vector<float>(played.begin() + static_cast<std::ptrdiff_t>(settled), played.end()),
        48);
    ASSERT_GT(tone.runs.size(), 10U) << "the pauses were dropped";
    EXPECT_LE(tone.longestHole, kHeadsetBlock + kBlur);
    EXPECT_LE(JoinedToneRuns(tone, kToneRun, kBlur, 2), 1U);
}

// A render handler that gives less than a block each time (a source of
// shorter frames): the playback runs dry again and again, as it must, and
// starts again each time with what it starts with, which the short blocks
// do not fill exactly: the speakers play nearly all of what it gave (but for
// the last moment's, which the recorder had not written yet).
TEST_F(PulseVoiceDeviceTest, ShortBlocksPlayOnWhereThePlaybackRanDry)
{
    constexpr std::uint32_t kShortFrames = kVoiceTestBlockFrames * 3 / 4;
    const std::string recording = m_server.Folder() + "/speaker.raw";
    const auto recorder = RecordTheSpeakers(recording);
    ASSERT_TRUE(recorder->Started());
    ASSERT_TRUE(PaceTheSinks());
    std::size_t given = 0;
    ASSERT_TRUE(m_device->Open(
        m_speaker, m_microphone,
        [&](VoiceDevice::RenderBlock& block)
        {
            VoiceDevice::RenderBlock shorter = block;
            shorter.capacityFrames = kShortFrames;
            RenderTone(shorter, 440);
            block.frames = shorter.frames;
            std::lock_guard<std::mutex> lock(m_mutex);
            given += block.frames;
        },
        [this](std::uint32_t frames) { KeepInput(frames); }));
    ASSERT_TRUE(m_device->Start());
    ASSERT_TRUE(kltest::WaitUntil([this] { return Cycles() >= 100; }));
    m_device->Stop();
    // What the recorder wrote by now: all but the last moment's.
    const auto samples = ReadFloats(recording);
    const auto loud = static_cast<std::size_t>(std::count_if(
        samples.begin(), samples.end(), [](float sample) { return std::fabs(sample) > 0.1F; }));
    std::lock_guard<std::mutex> lock(m_mutex);
    EXPECT_GT(loud, given * 4 / 5) << given << " samples given";
}

// A render handler whose source answers its requests from a thread of its
// own, as the playback pipeline does: asked, it has nothing yet, and what
// the source then made goes out through PlaybackReady at once, not with the
// next block. The speakers hear the tone, each block once.
TEST_F(PulseVoiceDeviceTest, BlocksThatComeAfterTheRequestArePlayedWhenTheyCome)
{
    const std::string recording = m_server.Folder() + "/speaker.raw";
    const auto recorder = RecordTheSpeakers(recording);
    ASSERT_TRUE(recorder->Started());
    ASSERT_TRUE(PaceTheSinks());
    std::condition_variable asked;
    std::size_t requests = 0;
    std::size_t made = 0;
    std::size_t taken = 0;
    ASSERT_TRUE(m_device->Open(
        m_speaker, m_microphone,
        [&](VoiceDevice::RenderBlock& block)
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            block.frames = 0;
            if (block.request)
            {
                ++requests;
                asked.notify_one();
                lock.unlock();
                m_device->PlaybackReady();
                return;
            }
            if (taken < made)
            {
                ++taken;
                RenderTone(block, 440);
            }
        },
        [this](std::uint32_t frames) { KeepInput(frames); }));
    std::atomic<bool> sourcing{true};
    std::thread source(
        [&]
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            while (sourcing)
            {
                asked.wait_for(lock, std::chrono::milliseconds(50));
                if (made < requests)
                {
                    made = requests;
                    lock.unlock();
                    m_device->PlaybackReady();
                    lock.lock();
                }
            }
        });
    ASSERT_TRUE(m_device->Start());
    ASSERT_TRUE(kltest::WaitUntil(
        [this]
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_blockSizes.size() >= 75;
        }));
    m_device->Stop();
    sourcing = false;
    asked.notify_one();
    source.join();
    // What the speaker played, as the recorder wrote it (it runs on).

    const auto samples = ReadFloats(recording);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Every block the source made was taken, but for one in flight at the stop.
    EXPECT_GE(taken + 1, requests);
    EXPECT_LE(taken, requests);
    EXPECT_NEAR(PlayedToneFrequency(samples), 440.0, 5.0);
    // The tone's blocks, each once and with nothing between them: but for a
    // moment's running dry on a busy machine, the speakers played them in
    // as long as they last.
    const auto loud = [](float sample) { return std::fabs(sample) > 0.1F; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    ASSERT_LT(first, last);
    EXPECT_NEAR(static_cast<double>(last - first),
                static_cast<double>(taken * kVoiceTestBlockFrames),
                0.25 * taken * kVoiceTestBlockFrames);
}

// A microphone on a clock of its own: a pipe source that runs as fast as the
// test writes to it, a few per cent faster or slower than the speakers' sink
// runs on the server's clock. The cycles keep the microphone's pace, so the
// speakers get more or fewer blocks than they play; what their playback holds
// stays bounded either way: a faster microphone's surplus goes at the pauses
// of the voice (or, where the sound goes on without one, a second later),
// and a slower one runs the playback dry now and then.
TEST_F(PulseVoiceDeviceTest, ThePlaybackStaysBoundedWhenTheMicrophonesClockDrifts)
{
    constexpr auto kRun = std::chrono::seconds(5);
    constexpr std::uint32_t kBlocksPerSecond = VoiceDevice::kSampleRate / kVoiceTestBlockFrames;
    struct Case
    {
        double drift;
        // Blocks of tone before each block of silence (0: none).
        std::uint32_t pauseAfter;
    };
    ASSERT_TRUE(PaceTheSinks());
    int made = 0;
    for (const auto [drift, pauseAfter] : {Case{0.08, 4}, Case{-0.08, 4}, Case{0.08, 0}})
    {
        SCOPED_TRACE(testing::Message() << drift << ", pause after " << pauseAfter);
        const std::string name = "kl_test_microphone_" + std::to_string(++made);
        const std::string fifo = m_server.Folder() + "/" + name;
        const auto loaded =
            m_server.Control({"load-module", "module-pipe-source", "source_name=" + name,
                              "file=" + fifo, "format=float32le", "rate=16000", "channels=1"});
        ASSERT_EQ(loaded.exitStatus, 0) << loaded.output;
        std::uint32_t microphone = 0;
        ASSERT_TRUE(
            kltest::WaitUntil([&] { return (microphone = m_hardware->DeviceForUid(name)) != 0; }));
        ASSERT_TRUE(m_device->SetBufferFrameSize(microphone, kVoiceTestBlockFrames));
        m_microphone = microphone;
        // What the speakers play where a faster microphone's surplus has
        // pauses to go in (a slower one runs the playback dry, which cuts
        // holes into the tone as it must).
        const bool dropsInPauses = drift > 0 && pauseAfter != 0;
        const std::string recording = m_server.Folder() + "/" + name + ".raw";
        const auto recorder = dropsInPauses ? RecordTheSpeakers(recording) : nullptr;
        ASSERT_TRUE(!recorder || recorder->Started());
        OpenWithTone(440, pauseAfter);
        ASSERT_TRUE(m_device->Start());
        PacedPipeWriter writer(fifo, VoiceDevice::kSampleRate * (1.0 + drift));
        ASSERT_TRUE(writer.Opened()) << fifo;
        ASSERT_TRUE(kltest::WaitUntil([&] { return Cycles() > 10; }));
        const auto from = std::chrono::steady_clock::now();
        const std::size_t capturedBefore = Cycles();
        long longest = -1;
        int readings = 0;
        // Real time: the two clocks that drift apart over it are the subject.
        while (std::chrono::steady_clock::now() - from < kRun)
        {
            const long held = PlaybackBufferMicroseconds();
            readings += held >= 0 ? 1 : 0;
            longest = std::max(longest, held);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        const double captured = static_cast<double>(Cycles() - capturedBefore);
        m_device->Stop();

        // The microphone's pace is its own (less, on a busy machine, where
        // the writer falls behind its clock a little).
        const double sinkBlocks = seconds * kBlocksPerSecond;
        if (drift > 0)
        {
            EXPECT_GT(captured, sinkBlocks * (1.0 + drift / 2));
        }
        else
        {
            EXPECT_LT(captured, sinkBlocks * (1.0 + drift / 2));
        }
        // The playback's target, a window of drift and the wait for a pause
        // (measured: 150 ms, and 220 ms without pauses), where the faster
        // microphone's surplus alone would hold 440 ms by now.
        EXPECT_GT(readings, 0);
        EXPECT_LT(longest, 300000);
        if (!dropsInPauses)
        {
            continue;
        }
        // The tone comes in runs of its blocks between the pauses, each run
        // whole (or two and more where the pauses between them went), and no
        // hole is longer than a pause: no tone dropped, nor the playback run
        // dry by drops counted twice.
        const auto tone = SplitTone(ReadFloats(recording), 16);
        constexpr std::size_t kToneRun = 4 * kVoiceTestBlockFrames;
        constexpr std::size_t kBlur = 48;
        ASSERT_GT(tone.runs.size(), 20U);
        EXPECT_LE(tone.longestHole, kVoiceTestBlockFrames + kBlur);
        // Pauses went, as many as the surplus asked for.
        EXPECT_GT(JoinedToneRuns(tone, kToneRun, kBlur, tone.runs.size()), 0U);
    }
}

// A render handler that calls PlaybackReady in its own call (a source that
// answers at once) gave what it had in that call: the device does not wake
// its loop to call it again.
TEST_F(PulseVoiceDeviceTest, PlaybackReadyFromInsideTheHandlerCallsItNoMore)
{
    std::size_t between = 0;
    ASSERT_TRUE(m_device->Open(
        m_speaker, m_microphone,
        [this, &between](VoiceDevice::RenderBlock& block)
        {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                between += block.request ? 0 : 1;
            }
            RenderTone(block, 440);
            m_device->PlaybackReady();
        },
        [this](std::uint32_t frames) { KeepInput(frames); }));
    ASSERT_TRUE(m_device->Start());
    ASSERT_TRUE(kltest::WaitUntil([this] { return Cycles() >= 25; }));
    m_device->Stop();
    std::lock_guard<std::mutex> lock(m_mutex);
    EXPECT_EQ(between, 0U);
}

TEST_F(PulseVoiceDeviceTest, AHandlerThatStopsTheDeviceEndsTheCycles)
{
    ASSERT_TRUE(m_device->Open(
        m_speaker, m_microphone, [](VoiceDevice::RenderBlock& block) { block.frames = 0; },
        [this](std::uint32_t)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_blockSizes.push_back(0);
            m_device->Stop();
        }));
    ASSERT_TRUE(m_device->Start());
    ASSERT_TRUE(kltest::WaitUntil([this] { return !m_device->IsRunning(); }));
    std::lock_guard<std::mutex> lock(m_mutex);
    EXPECT_EQ(m_blockSizes.size(), 1U);
}

TEST_F(PulseVoiceDeviceTest, UnknownOrWrongWayDevicesAreRefused)
{
    const auto noop = [](VoiceDevice::RenderBlock&) {};
    const auto ignore = [](std::uint32_t) {};
    EXPECT_FALSE(m_device->Open(0, m_microphone, noop, ignore));
    EXPECT_FALSE(m_device->Open(m_speaker, 0, noop, ignore));
    EXPECT_FALSE(m_device->Open(m_microphone, m_speaker, noop, ignore));
    EXPECT_FALSE(m_device->SetBufferFrameSize(m_speaker, kVoiceTestBlockFrames));
    EXPECT_FALSE(m_device->Start());
    float sample = 0;
    EXPECT_FALSE(m_device->RenderInput(&sample, 1));
}

}  // namespace
