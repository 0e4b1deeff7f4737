/*
 * Checks the sample ring and the rate conversion built on it, first by exact values and then by
 * measurement. The ring tests write counting samples and compare what comes back one for one.
 * Where the rates differ no exact result is expected, so the later tests send sox-made signals
 * both through ConvertFrom and through `sox rate`. They pass each result as a raw file to a numpy
 * script and compare frequency, level and spectrum within tolerances. Those tests are skipped
 * where sox or numpy is missing.
 */
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/voip/resampling/ResamplingAudioBuffer.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"

namespace
{

using klmultimedia::ResamplingAudioBuffer;
using Samples = std::vector<std::int16_t>;

// Neighbouring values differ, so a lost, repeated or moved sample shows up in a comparison. The
// last value, first + count - 1, has to fit 16 bits; the largest used here is 12000 + 200 - 1 =
// 12199.
Samples CountingSamples(std::uint32_t count, int first = 0)
{
    Samples samples(count);
    std::iota(samples.begin(), samples.end(), static_cast<std::int16_t>(first));
    return samples;
}

// Empties the buffer. The vector is cut to the count Read reports, so a short read gives a shorter
// result instead of trailing zeros that look like samples.
Samples ReadAllSamples(ResamplingAudioBuffer& buffer)
{
    Samples samples(buffer.GetAvailable());
    samples.resize(buffer.Read(samples.data(), static_cast<std::uint32_t>(samples.size())));
    return samples;
}

TEST(ResamplingAudioBufferTest, TheRingHoldsAQuarterSecondAndDropsItsOldestSamplesWhenFull)
{
    // A quarter of 48000 samples for the one channel: 12000.
    ResamplingAudioBuffer buffer(1, 48000);
    ASSERT_EQ(buffer.GetCapacity(), 12000u);

    const Samples tooMany = CountingSamples(12001);
    buffer.Write(tooMany.data(), 12001);
    EXPECT_EQ(buffer.GetAvailable(), 0u) << "a block larger than the ring is not written";

    const Samples full = CountingSamples(12000);
    buffer.Write(full.data(), 12000);
    EXPECT_EQ(buffer.GetAvailable(), 12000u) << "both indexes meet after a write: full";

    // The count goes on where the full block ended, so old and new samples form one run from 0 to
    // 12199. With 200 of them pushed out, the ring must hold exactly 200 to 12199, which the first
    // and last values show.
    const Samples more = CountingSamples(200, 12000);
    buffer.Write(more.data(), 200);
    ASSERT_EQ(buffer.GetAvailable(), 12000u);
    const Samples kept = ReadAllSamples(buffer);
    ASSERT_EQ(kept.size(), 12000u);
    EXPECT_EQ(kept.front(), 200) << "the 200 oldest went";
    EXPECT_EQ(kept.back(), static_cast<std::int16_t>(12199));
    EXPECT_EQ(buffer.GetAvailable(), 0u) << "both indexes meet after a read: empty";

    // A read of more than is stored takes what there is, across the wrap.
    const Samples wrapped = CountingSamples(7000, 1);
    buffer.Write(wrapped.data(), 7000);
    // Asks for 2000 samples more than are stored. The stored values start at 1, so none of them
    // can be mistaken for the zeros the vector is filled with, and the resize drops the part that
    // Read leaves alone.
    Samples out(9000);
    EXPECT_EQ(buffer.Read(out.data(), 9000), 7000u);
    out.resize(7000);
    EXPECT_EQ(out, wrapped);
}

TEST(ResamplingAudioBufferTest, TimeStampsCountBackInWholeMilliseconds)
{
    struct Case
    {
        std::uint32_t channels;
        std::uint32_t rate;
        std::uint32_t samplesBack;
        std::int64_t expected;
    };
    // The samples back count all channels together and are divided by the samples in a
    // millisecond, rounded down. At 48 kHz mono 480 / 48 is 10 ms, giving 4990, but 479 / 48 is
    // only 9 whole ones, giving 4991. In stereo the divisor doubles: 960 / 96 is 10 ms again. At
    // 800 Hz a millisecond has no whole sample, and the stamp comes back unchanged.
    const Case cases[] =
        {
            {1, 48000, 0, 5000},   {1, 48000, 480, 4990}, {1, 48000, 479, 4991},
            {2, 48000, 960, 4990}, {2, 44100, 882, 4990}, {1, 16000, 320, 4980},
            {1, 800, 400, 5000},  // under one sample a millisecond: no division by zero
        };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.channels << " x " << c.rate << " Hz, " << c.samplesBack);
        ResamplingAudioBuffer buffer(c.channels, c.rate);
        const Samples block = CountingSamples(4);
        // Only four samples are stored although up to 960 are counted back: the answer is worked
        // out from the stamp and the format, not from what the ring holds.
        buffer.WriteTimed(block.data(), 4, 5000);
        EXPECT_EQ(buffer.GetTimestampBefore(c.samplesBack), c.expected);
    }
}

TEST(SamplerateConverterTest, EqualRatesCopyEverythingAndABlockLargerThanTheOutputIsRefused)
{
    // Without a change of rate nothing is filtered, so the output must equal the input exactly,
    // negative values included. The 3000 samples fit both rings of 16000 / 4 = 4000.
    ResamplingAudioBuffer input(1, 16000);
    ResamplingAudioBuffer output(1, 16000);
    const Samples block = CountingSamples(3000, -1500);
    input.Write(block.data(), 3000);
    EXPECT_EQ(output.ConvertFrom(input), 3000u);
    EXPECT_EQ(input.GetAvailable(), 0u);
    EXPECT_EQ(ReadAllSamples(output), block);

    // Stereo input holds up to 8000 samples, a mono output at the same rate
    // only 4000.
    kltest::LogFileCapture log;
    ResamplingAudioBuffer stereo(2, 16000);
    const Samples large = CountingSamples(6000);
    stereo.Write(large.data(), 6000);
    // The output was emptied by the read above, so finding it still empty shows that the refused
    // block was not written even in part.
    EXPECT_EQ(output.ConvertFrom(stereo), 0u);
    EXPECT_EQ(output.GetAvailable(), 0u);
    EXPECT_TRUE(log.Contains("RA: Resampling failed because buffer to small")) << log.Text();
}

TEST(SamplerateConverterTest, AResamplerThatCannotBeMadeOrRetargetedIsLogged)
{
    kltest::LogFileCapture log;
    // A rate of 0 is one no resampler can work with. The buffer stays empty throughout, so the
    // errors expected below come from the set-up of the resampler and not from any samples.
    ResamplingAudioBuffer rateless(1, 0);
    {
        // The first conversion between different rates makes the resampler.
        ResamplingAudioBuffer output(1, 16000);
        EXPECT_EQ(output.ConvertFrom(rateless), 0u);
        EXPECT_TRUE(log.Contains("RA: Unable to init resampler")) << log.Text();
    }
    ResamplingAudioBuffer input(1, 48000);
    ResamplingAudioBuffer output(1, 16000);
    const Samples block(960, 1000);
    input.Write(block.data(), 960);
    // 960 samples at 48 kHz make 320 at 16 kHz, but a resampler may hold some back when it starts,
    // so this only asks for a few.
    EXPECT_GT(output.ConvertFrom(input), 0u);
    output.ConvertFrom(rateless);
    EXPECT_TRUE(log.Contains("RA: Change sample rate of resampler failed with error"))
        << log.Text();
    // The resampler goes on at its former rates.
    input.Write(block.data(), 960);
    // Past its start the resampler should give close to the full 320 samples for a block. Reaching
    // 300 shows that the failed change of rate left it working from 48 to 16 kHz.
    EXPECT_GT(output.ConvertFrom(input), 300u);
}

// Resampling against sox: each signal goes 48 kHz -> 16 kHz -> 48 kHz through
// our converter in 20-ms blocks (as the remote-audio stages move them) and
// through `sox rate`; numpy then measures both.
class SoxReference
{
public:
    // Raw files have no header, so this one channel count describes every file the object makes,
    // converts or measures. Use a separate object for another count.
    explicit SoxReference(std::uint32_t channels = 1) : m_channels(channels) {}

    // Runs the numpy import for real instead of looking for a file. A failed run yields an empty
    // string, which counts as not available.
    static bool Available()
    {
        return kltest::ToolAvailable("sox") &&
               kltest::RunPython("import numpy\nprint('ok')").value_or("") == "ok\n";
    }

    // A 16-bit raw file at `rate` made by `sox synth` (one synth per channel).
    std::string Synthesise(const std::string& name, std::uint32_t rate,
                           const std::vector<std::string>& synth) const
    {
        // The order matters to sox: `-n` stands for no input file, format options apply to the
        // file named after them, and effects such as synth follow the output file.
        std::vector<std::string> argv = Concatenate({{"sox", "-n"}, RawFormat(rate), {File(name)}});
        argv.push_back("synth");
        argv.insert(argv.end(), synth.begin(), synth.end());
        Run(argv);
        return File(name);
    }

    std::string SoxRate(const std::string& from, std::uint32_t fromRate, const std::string& name,
                        std::uint32_t toRate) const
    {
        Run(Concatenate({{"sox"},
                         RawFormat(fromRate),
                         {from},
                         RawFormat(toRate),
                         {File(name), "rate", std::to_string(toRate)}}));
        return File(name);
    }

    std::string OurRate(const std::string& from, std::uint32_t fromRate, const std::string& name,
                        std::uint32_t toRate) const
    {
        // The bytes are copied in the host's order, while the measuring script reads little-endian
        // samples, so the two agree on a little-endian host.
        const kltest::Bytes bytes = kltest::ReadFile(from);
        Samples samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        ResamplingAudioBuffer input(m_channels, fromRate);
        ResamplingAudioBuffer output(m_channels, toRate);
        // 20 ms of all channels: 48000 / 50 = 960 samples in mono, 1920 in stereo. Counting the
        // channels in keeps every block on a frame boundary. The loop leaves out a last part
        // shorter than a block. Both buffers live across the loop, so the resampler keeps its
        // state from block to block, and reading the output each time keeps its quarter-second
        // ring from filling up.
        const std::uint32_t block = fromRate / 50 * m_channels;
        Samples converted;
        for (std::size_t at = 0; at + block <= samples.size(); at += block)
        {
            input.Write(samples.data() + at, block);
            output.ConvertFrom(input);
            const Samples part = ReadAllSamples(output);
            converted.insert(converted.end(), part.begin(), part.end());
        }
        kltest::Bytes out(converted.size() * 2);
        std::memcpy(out.data(), converted.data(), out.size());
        kltest::WriteFile(File(name), out);
        return File(name);
    }

    // Peak frequency, RMS level and the levels of 500-Hz bands up to
    // `topBand` Hz (dBFS) of one channel of the middle of a raw file (the
    // resamplers' start-up and end left out).
    std::vector<double> Measure(const std::string& path, std::uint32_t rate, int topBand,
                                std::uint32_t channel = 0) const
    {
        // Cuts 0.2 s off each end and takes a Hann-windowed spectrum. The peak search leaves out
        // the first and last bin so that both neighbours exist; a parabola through the logarithms
        // of the three bins places the frequency between bins. Each band's share of the spectrum's
        // power is added in dB to the RMS level, so bands are in dBFS too. The tiny constants keep
        // silence from giving the logarithm of zero. With `topBand` 0 only frequency and level are
        // printed.
        static const char* const kScript = R"(
import sys, numpy as np
rate, top, channels, channel = map(int, sys.argv[2:6])
x = np.fromfile(sys.argv[1], dtype='<i2').astype(np.float64) / 32768.0
x = x[: len(x) // channels * channels].reshape(-1, channels)[:, channel]
x = x[rate // 5 : len(x) - rate // 5]
spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x)))) ** 2
k = int(np.argmax(spectrum[1:-1])) + 1
a, b, c = np.log(spectrum[k - 1 : k + 2] + 1e-300)
frequency = (k + 0.5 * (a - c) / (a - 2 * b + c)) * rate / len(x)
rms = 10 * np.log10(np.mean(x * x) + 1e-20)
bins = np.fft.rfftfreq(len(x), 1.0 / rate)
bands = [rms + 10 * np.log10(spectrum[(bins >= f) & (bins < f + 500)].sum() / spectrum.sum() + 1e-20)
         for f in range(0, top, 500)]
print(' '.join('%.4f' % v for v in [frequency, rms] + bands))
)";
        // The order after the path must match the script's unpacking of sys.argv[2:6]: rate, top,
        // channels, channel.
        const auto printed =
            kltest::RunPython(kScript, {path, std::to_string(rate), std::to_string(topBand),
                                        std::to_string(m_channels), std::to_string(channel)});
        // ASSERT cannot be used in a function that returns a value. A failed run therefore gives
        // an empty vector, which the callers catch with their size checks or with at(1).
        EXPECT_TRUE(printed.has_value()) << path;
        std::istringstream in(printed.value_or(""));
        std::vector<double> values;
        for (double value = 0; in >> value;)
        {
            values.push_back(value);
        }
        return values;
    }

private:
    std::vector<std::string> RawFormat(std::uint32_t rate) const
    {
        return {"-t", "raw",
                "-e", "signed-integer",
                "-b", "16",
                "-c", std::to_string(m_channels),
                "-r", std::to_string(rate)};
    }
    static std::vector<std::string> Concatenate(
        std::initializer_list<std::vector<std::string>> parts)
    {
        std::vector<std::string> all;
        for (const auto& part : parts)
        {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }
    std::string File(const std::string& name) const { return m_dir.File(name); }
    // ASSERT returns from this function only. The calling method still returns its path, with the
    // failure already recorded for the test.
    static void Run(const std::vector<std::string>& argv)
    {
        const kltest::ProcessResult result = kltest::RunProcess(argv, kltest::ErrorOutput::Capture);
        ASSERT_EQ(result.exitStatus, 0) << argv.front() << ": " << result.output;
    }

    std::uint32_t m_channels;
    kltest::TempDir m_dir;
};

// A skip in SetUp keeps the test body from running, so a machine without the tools reports these
// tests as skipped, not failed.
class SamplerateAgainstSoxTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!SoxReference::Available())
        {
            GTEST_SKIP() << "sox or numpy for /usr/bin/python3 is missing (scripts/setup.sh "
                            "installs both)";
        }
    }
};

TEST_F(SamplerateAgainstSoxTest, DownAndBackUpKeepsFrequencyLevelAndSpectrumOfSoxsRate)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> synth;
        // Bands compared at 16 kHz: below the resamplers' transition.
        int topBand;
    };
    const Case cases[] = {
        {"440 Hz", {"3", "sine", "440", "vol", "0.5"}, 6500},
        {"1 kHz", {"3", "sine", "1000", "vol", "0.25"}, 6500},
        {"3.5 kHz", {"3", "sine", "3500", "vol", "0.7"}, 6500},
        {"sweep 100 Hz to 7 kHz", {"3", "sine", "100-7000", "vol", "0.5"}, 6500},
    };
    SoxReference sox;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case overwrites the files of the one before, so they have to be measured within the
        // same pass of the loop.
        const std::string original = sox.Synthesise("in.raw", 48000, c.synth);
        const std::string soxDown = sox.SoxRate(original, 48000, "sox16.raw", 16000);
        const std::string ourDown = sox.OurRate(original, 48000, "ours16.raw", 16000);
        const std::string soxUp = sox.SoxRate(soxDown, 16000, "sox48.raw", 48000);
        // The way up starts from our own 16-kHz file, not from sox's, so the 48-kHz comparison
        // covers the errors of both conversions together.
        const std::string ourUp = sox.OurRate(ourDown, 16000, "ours48.raw", 48000);
        for (const auto& [ours, theirs, rate] :
             {std::make_tuple(ourDown, soxDown, 16000u), std::make_tuple(ourUp, soxUp, 48000u)})
        {
            SCOPED_TRACE(testing::Message() << "at " << rate << " Hz");
            const std::vector<double> our = sox.Measure(ours, rate, c.topBand);
            const std::vector<double> their = sox.Measure(theirs, rate, c.topBand);
            ASSERT_EQ(our.size(), their.size());
            // Two failed measurements would both be empty and so equal in size; this stops before
            // the first two values are read.
            ASSERT_GE(our.size(), 2u);
            // A sweep has no single steady tone whose peak could be compared; its level and bands
            // still are.
            if (std::string(c.name).rfind("sweep", 0) != 0)
            {
                EXPECT_NEAR(our[0], their[0], 0.5) << "peak frequency (Hz)";
            }
            EXPECT_NEAR(our[1], their[1], 0.2) << "RMS level (dBFS)";
            // The bands follow frequency and level, so index 2 is the band from 0 Hz and index 9
            // the one from (9 - 2) * 500 = 3500 Hz.
            for (std::size_t band = 2; band < our.size(); ++band)
            {
                // Bands the signal leaves empty differ only in their noise.
                if (their[band] > their[1] - 30)
                {
                    EXPECT_NEAR(our[band], their[band], 1.0)
                        << "band from " << (band - 2) * 500 << " Hz (dB)";
                }
            }
        }
    }
}

TEST_F(SamplerateAgainstSoxTest, DownsamplingRemovesWhatLiesAboveTheNewNyquistLikeSox)
{
    // A 10-kHz tone would alias to 6 kHz at 16 kHz.
    SoxReference sox;
    const std::string original =
        sox.Synthesise("in.raw", 48000, {"2", "sine", "10000", "vol", "0.5"});
    // Value 1 is the RMS level over the whole spectrum, so a remnant of the tone counts wherever
    // it lands.
    const double input = sox.Measure(original, 48000, 0).at(1);
    const double theirs =
        sox.Measure(sox.SoxRate(original, 48000, "sox16.raw", 16000), 16000, 0).at(1);
    const double ours =
        sox.Measure(sox.OurRate(original, 48000, "ours16.raw", 16000), 16000, 0).at(1);
    // Sox is held to the same 60 dB, a millionth of the input's power, which shows that the limit
    // can be met.
    EXPECT_LT(theirs, input - 60);
    EXPECT_LT(ours, input - 60) << "sox: " << theirs << " dBFS, the input " << input << " dBFS";
}

TEST_F(SamplerateAgainstSoxTest, StereoKeepsEachChannelsOwnToneLikeSox)
{
    // Channels swapped or mixed up by the interleaving would move a tone.
    SoxReference sox(2);
    // One synth per channel: 440 Hz on the left, 2500 Hz on the right; the volume applies to both.
    const std::string original =
        sox.Synthesise("in.raw", 48000, {"3", "sine", "440", "sine", "2500", "vol", "0.5"});
    const std::string soxDown = sox.SoxRate(original, 48000, "sox16.raw", 16000);
    const std::string ourDown = sox.OurRate(original, 48000, "ours16.raw", 16000);
    const std::string ourUp = sox.OurRate(ourDown, 16000, "ours48.raw", 48000);
    const std::string soxUp = sox.SoxRate(soxDown, 16000, "sox48.raw", 48000);
    for (std::uint32_t channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE(channel == 0 ? "left" : "right");
        for (const auto& [ours, theirs, rate] :
             {std::make_tuple(ourDown, soxDown, 16000u), std::make_tuple(ourUp, soxUp, 48000u)})
        {
            SCOPED_TRACE(testing::Message() << "at " << rate << " Hz");
            const std::vector<double> our = sox.Measure(ours, rate, 0, channel);
            const std::vector<double> their = sox.Measure(theirs, rate, 0, channel);
            ASSERT_EQ(our.size(), 2u);
            ASSERT_EQ(their.size(), 2u);
            // Checks the reference itself first: if sox's file had its tones elsewhere, agreeing
            // with it would prove nothing about the channel order.
            EXPECT_NEAR(their[0], channel == 0 ? 440 : 2500, 1.0);
            EXPECT_NEAR(our[0], their[0], 0.5) << "peak frequency (Hz)";
            EXPECT_NEAR(our[1], their[1], 0.2) << "RMS level (dBFS)";
        }
    }
}

}  // namespace
