// The sound tests read a recorded tone's frequency: by counting its sign
// changes, or from their spans, which a moment of silence does not shift.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/ToneFrequency.h"

namespace kltest
{
namespace
{

// A tone with `gapSeconds` of silence at `gapAt`, and again every `every`
// seconds after it when `every` is not 0 (a playback that runs dry after
// each block).
std::vector<std::int16_t> Tone(double frequency, double rate, double seconds, double gapAt,
                               double gapSeconds, double every = 0)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        const double intoGap = every > 0 && t >= gapAt ? std::fmod(t - gapAt, every) : t - gapAt;
        const bool silent = gapSeconds > 0 && intoGap >= 0 && intoGap < gapSeconds;
        samples[i] = silent ? 0
                            : static_cast<std::int16_t>(
                                  8000 * std::sin(2 * 3.14159265358979323846 * frequency * t));
    }
    return samples;
}

TEST(ToneFrequencyTest, TheSpansReadATonePreciselyAndPassOverASilence)
{
    const struct
    {
        const char* what;
        double frequency;
        double rate;
        double gapSeconds;  // at 0.3 s, within the measured half second
        double every;       // the gap again after so many seconds (0: once)
        double counted;     // what counting the sign changes reads
    } cases[] = {
        {"600 Hz, whole samples a half period", 600, 48000, 0, 0, 600},
        {"440 Hz between whole samples", 440, 16000, 0, 0, 440},
        {"600 Hz with 9 ms of silence", 600, 48000, 0.009, 0, 589.2},
        {"440 Hz with 40 ms of silence", 440, 16000, 0.04, 0, 404.8},
        {"440 Hz with 3 ms of silence every 20 ms", 440, 16000, 0.003, 0.02, 416},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto samples = Tone(c.frequency, c.rate, 1.0, 0.3, c.gapSeconds, c.every);
        EXPECT_NEAR(ToneFrequency(samples, c.rate, std::int16_t{2000}), c.counted, 2.5);
        EXPECT_NEAR(ToneFrequencyAcrossGaps(samples, c.rate, std::int16_t{2000}), c.frequency, 1.0);
    }
    const std::vector<std::int16_t> silence(48000, 0);
    EXPECT_EQ(ToneFrequencyAcrossGaps(silence, 48000.0, std::int16_t{2000}), 0);
}

}  // namespace
}  // namespace kltest
