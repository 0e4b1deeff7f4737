#include "media/audio/capture/NoiseGateHysteresis.h"

#include <cmath>
#include <numeric>
#include <regex>

#include <gtest/gtest.h>

#include "media/pipeline/units/ControlData.h"
#include "tests/media/audio/AudioCaptureTestSupport.h"
#include "tests/media/voip/codecs/CodecTestSupport.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserSettingsFixtures.h"

namespace
{

using klmultimedia::NoiseGateHysteresis;

// A selector with a threshold the test sets, counting its resets.
class FixedGateSelector : public klmultimedia::IThresholdSelector
{
public:
    explicit FixedGateSelector(int* resets) : m_resets(resets) {}
    float AddSample(float, bool) override { return 35.0f; }
    void Reset() override { ++*m_resets; }

private:
    int* m_resets;
};

// A selector at 20 dB (close 16.5, open 23.5) that keeps the marks it gets.
class MarkRecordingSelector : public klmultimedia::IThresholdSelector
{
public:
    explicit MarkRecordingSelector(std::vector<bool>* marks) : m_marks(marks) {}
    float AddSample(float, bool mark) override
    {
        m_marks->push_back(mark);
        return 20.0f;
    }
    void Reset() override {}

private:
    std::vector<bool>* m_marks;
};

std::shared_ptr<NoiseGateHysteresis> MakeManualGate(int threshold, kltest::CapturedUnits& out)
{
    auto gate = std::make_shared<NoiseGateHysteresis>(16000);
    gate->ApplyAutomatic(false);
    gate->ApplyManualThreshold(threshold);
    gate->SetOutput(out.Port());
    return gate;
}

void GateSignal(NoiseGateHysteresis& gate, const std::vector<std::int16_t>& signal,
                std::size_t frameSize = kltest::kCaptureFrame, float frameGain = -1)
{
    for (std::size_t offset = 0; offset + frameSize <= signal.size(); offset += frameSize)
    {
        auto frame = kltest::MakeCaptureFrame(signal.data() + offset, frameSize);
        if (frameGain >= 0)
            frame->SetGain(frameGain);
        gate.Process(frame);
    }
}

std::vector<std::int16_t> GateSine(double amplitude, double seconds)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * 16000));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2 * M_PI * 440.0 * i / 16000.0)));
    return samples;
}

// 25 ms at 16 kHz: the first 399 outputs are 0, then the input follows 399
// samples late (the gate opening from the first sample keeps its gain of 1).
TEST(NoiseGateHysteresisTest, DelayLineHolds25Milliseconds)
{
    kltest::CapturedUnits out;
    auto gate = MakeManualGate(-100, out);
    std::vector<std::int16_t> ramp(1200);
    std::iota(ramp.begin(), ramp.end(), std::int16_t{1});
    GateSignal(*gate, ramp, 400);
    const auto samples = out.Samples();
    ASSERT_EQ(samples.size(), ramp.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], i < 399 ? 0 : ramp[i - 399]) << i;
    EXPECT_EQ(out.Pattern(), "FFF");
}

// The attack: 801 samples above the open threshold keep the gate opening,
// the 802nd opens it.
TEST(NoiseGateHysteresisTest, OpensAfterTheAttack)
{
    kltest::CapturedUnits out;
    auto gate = MakeManualGate(-100, out);
    const std::vector<std::int16_t> samples(802, 1000);
    gate->Process(kltest::MakeCaptureFrame(samples.data(), 801));
    EXPECT_EQ(gate->GetState(), NoiseGateHysteresis::StateOpening);
    gate->Process(kltest::MakeCaptureFrame(samples.data(), 1));
    EXPECT_EQ(gate->GetState(), NoiseGateHysteresis::StateOpen);
}

// The ramps, seen in what leaves: opening from closed the gain rises from 0
// to 1 over the 800-sample attack; closing from open it falls from 1 to 0
// over the 4800-sample release. Measured as the ratio of the output's peak
// to the delayed input's peak in windows along the ramp. The release is
// driven by a tone below the close threshold (amplitude 150 at frame gain
// 30 reads 10.1 dB), so that there is signal left to fade.
TEST(NoiseGateHysteresisTest, AttackAndReleaseRamps)
{
    struct Case
    {
        const char* name;
        double leadAmplitude;
        double rampAmplitude;
        std::size_t rampLength;
        bool rising;
    };
    const Case cases[] = {
        {"attack", 0, 8000, 800, true},
        {"release", 8000, 150, 4800, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::CapturedUnits out;
        auto gate = MakeManualGate(12, out);
        GateSignal(*gate, GateSine(c.leadAmplitude, 1.0), kltest::kCaptureFrame, 30.0f);
        ASSERT_EQ(gate->GetState(),
                  c.rising ? NoiseGateHysteresis::StateClosed : NoiseGateHysteresis::StateOpen);
        out.Clear();
        // The state sample by sample, to find where the ramp starts.
        const auto ramp = GateSine(c.rampAmplitude, 1.0);
        std::vector<NoiseGateHysteresis::GateState> states;
        std::vector<std::int16_t> output;
        for (std::size_t i = 0; i < ramp.size(); ++i)
        {
            auto frame = kltest::MakeCaptureFrame(ramp.data() + i, 1);
            frame->SetGain(30.0f);
            gate->Process(frame);
            states.push_back(gate->GetState());
            output.push_back(frame->GetSamples()[0]);
        }
        const auto rampState =
            c.rising ? NoiseGateHysteresis::StateOpening : NoiseGateHysteresis::StateClosing;
        const auto start = static_cast<std::size_t>(
            std::find(states.begin(), states.end(), rampState) - states.begin());
        ASSERT_LT(start + c.rampLength, ramp.size());
        EXPECT_EQ(
            std::count(states.begin() + static_cast<long>(start),
                       states.begin() + static_cast<long>(start + c.rampLength + 1), rampState),
            static_cast<long>(c.rampLength + 1));
        // The output lags its input by 399 samples; each 10-ms window's
        // peak ratio against the gain at the window's middle.
        const std::size_t window = c.rampLength / 8;
        std::size_t windowsChecked = 0;
        for (std::size_t from = std::max<std::size_t>(start, 399);
             from + window <= start + c.rampLength; from += window)
        {
            int outPeak = 0;
            int inPeak = 0;
            for (std::size_t i = from; i < from + window; ++i)
            {
                outPeak = std::max(outPeak, std::abs(int(output[i])));
                inPeak = std::max(inPeak, std::abs(int(ramp[i - 399])));
            }
            const double progress = (static_cast<double>(from - start) + window / 2.0) /
                                    static_cast<double>(c.rampLength);
            const double gain = c.rising ? progress : 1.0 - progress;
            EXPECT_NEAR(static_cast<double>(outPeak) / inPeak, gain, 0.08) << from;
            ++windowsChecked;
        }
        EXPECT_GE(windowsChecked, 3u);
    }
}

// With the manual threshold 12 (close 10.8, open 17.8 dB) a level of about
// 15 dB between them keeps whatever state the gate is in. The frame gain
// of 30 shifts the meter's scale down by 29.5 dB, so a sine of amplitude 264
// (44.5 dB) reads as 15 dB.
TEST(NoiseGateHysteresisTest, LevelBetweenTheThresholdsKeepsTheState)
{
    struct Case
    {
        const char* name;
        double leadAmplitude;  // one second before, at the same gain
        NoiseGateHysteresis::GateState expected;
    };
    const Case cases[] = {
        {"open", 8000, NoiseGateHysteresis::StateOpen},
        {"closed", 0, NoiseGateHysteresis::StateClosed},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::CapturedUnits out;
        auto gate = MakeManualGate(12, out);
        GateSignal(*gate, GateSine(c.leadAmplitude, 1.0), kltest::kCaptureFrame, 30.0f);
        ASSERT_EQ(gate->GetState(), c.expected);
        out.Clear();
        const auto between = GateSine(264, 2.0);
        for (std::size_t offset = 0; offset < between.size(); offset += kltest::kCaptureFrame)
        {
            auto frame = kltest::MakeCaptureFrame(between.data() + offset, kltest::kCaptureFrame);
            frame->SetGain(30.0f);
            gate->Process(frame);
            ASSERT_EQ(gate->GetState(), c.expected) << offset;
        }
        EXPECT_EQ(out.Units().size(), c.expected == NoiseGateHysteresis::StateOpen ? 100u : 0u);
    }
}

// Tone bursts with silence between them, made by sox: the gate lets each
// burst through with its release tail, drops the silence, and announces
// each change once: silent (0) before the first dropped frame, talking (1)
// before the first frame of the next burst.
TEST(NoiseGateHysteresisTest, ToneBurstsOpenAndCloseTheGate)
{
    if (!kltest::ToolAvailable("sox"))
        GTEST_SKIP() << "sox is not installed (scripts/setup.sh installs it)";
    kltest::TempDir folder;
    const auto bursts = kltest::SynthesizeWithSox(
        folder.Path(), "bursts",
        {"0.5", "sine", "440", "vol", "0.5", "pad", "0", "1", "repeat", "2"});
    ASSERT_TRUE(bursts);
    ASSERT_EQ(bursts->size(), 3u * 24000);

    kltest::CapturedUnits out;
    auto gate = MakeManualGate(12, out);
    GateSignal(*gate, *bursts);
    const std::string pattern = out.Pattern();
    SCOPED_TRACE(kltest::CompressPattern(pattern));
    ASSERT_TRUE(std::regex_match(pattern, std::regex("F+0(1F+0){2}"))) << pattern;
    // Each burst passes for its 25 frames, the 300-ms release (15 frames)
    // and the level meter's window (under 2 frames).
    std::smatch runs;
    std::string rest = pattern;
    const std::regex run("F+");
    while (std::regex_search(rest, runs, run))
    {
        EXPECT_GE(runs.length(0), 40);
        EXPECT_LE(runs.length(0), 43);
        rest = runs.suffix();
    }
    // What passes is the tone, 25 ms late: every passed sample of the first
    // burst's open part equals the input 399 samples before.
    const auto samples = out.Samples();
    for (std::size_t i = 1000; i < 8000; ++i)
        ASSERT_EQ(samples[i], (*bursts)[i - 399]) << i;
    EXPECT_EQ(gate->GetState(), NoiseGateHysteresis::StateClosed);
}

// In automatic mode the threshold follows the levels' histogram towards the
// split between the quiet and the loud class: down from its start of 35 dB
// for quiet bursts over a low floor, up for loud bursts over a higher one;
// each time above the noise's level less the histogram's margin and below
// the tone's.
TEST(NoiseGateHysteresisTest, AutomaticThresholdFollowsTheLevels)
{
    if (!kltest::ToolAvailable("sox"))
        GTEST_SKIP() << "sox is not installed (scripts/setup.sh installs it)";
    kltest::TempDir folder;
    struct Case
    {
        const char* toneVolume;
        const char* noiseVolume;
        bool falls;
    };
    for (const Case& c : {Case{"0.004", "0.0006", true}, Case{"0.5", "0.024", false}})
    {
        SCOPED_TRACE(c.toneVolume);
        ASSERT_TRUE(kltest::SynthesizeWithSox(
            folder.Path(), "bursts",
            {"0.5", "sine", "440", "vol", c.toneVolume, "pad", "0", "1", "repeat", "5"}));
        ASSERT_TRUE(kltest::SynthesizeWithSox(folder.Path(), "noise",
                                              {"9", "whitenoise", "vol", c.noiseVolume}));
        const auto mixed = kltest::MixWithSox(folder.Path(), "bursts", "noise", "mixed");
        ASSERT_TRUE(mixed);
        // The noise's level as the meter reads it: 20 × log10 of its mean
        // magnitude after the mix's halving (the high-pass keeps white noise).
        const auto noise = kltest::ReadSamples(folder.File("noise.raw"));
        double magnitude = 0;
        for (const auto sample : noise)
            magnitude += std::abs(sample / 2);
        const double noiseDb = 20 * std::log10(magnitude / static_cast<double>(noise.size()));
        // A sine's mean magnitude is 2A/π, halved by the mix.
        const double toneDb = 20 * std::log10(std::stod(c.toneVolume) * 32767 / M_PI);

        kltest::CapturedUnits out;
        auto gate = std::make_shared<NoiseGateHysteresis>(16000);
        gate->ApplyAutomatic(true);
        gate->SetOutput(out.Port());
        GateSignal(*gate, *mixed);
        const float threshold = gate->GetCloseThreshold() + 3.5f;
        EXPECT_FLOAT_EQ(gate->GetOpenThreshold() - gate->GetCloseThreshold(), 7.0f);
        EXPECT_EQ(threshold < 35.0f, c.falls) << threshold;
        EXPECT_GT(threshold, noiseDb - 8.0) << "noise at " << noiseDb;
        EXPECT_LT(threshold, toneDb) << "tone at " << toneDb;
    }
}

// The selector hears a mark on every sample whose state differs from the
// frame's first, except a ramp that turned back: opening at the frame's
// start and closed now, or closing and open now.
TEST(NoiseGateHysteresisTest, SelectorMarksStateChangesWithinTheFrame)
{
    std::vector<bool> marks;
    auto gate = std::make_shared<NoiseGateHysteresis>(
        16000, std::make_unique<MarkRecordingSelector>(&marks));
    gate->ApplyAutomatic(true);
    kltest::CapturedUnits out;
    gate->SetOutput(out.Port());
    const auto count = [&](std::size_t from, std::size_t to)
    { return std::count(marks.begin() + from, marks.begin() + to, true); };
    // The marked samples as one run: [first, end); {0, 0} when none.
    const auto markedRun = [&]
    {
        const auto first = std::find(marks.begin(), marks.end(), true);
        const auto end = std::find(first, marks.end(), false);
        EXPECT_EQ(std::count(end, marks.end(), true), 0) << "marks in more than one run";
        return std::make_pair(first - marks.begin(), end - marks.begin());
    };

    // Closed → closing while the meter's window fills (a change), then
    // closed again after the release (the frame started closed: none).
    gate->Process(kltest::MakeCaptureFrame(std::vector<std::int16_t>(6000, 0).data(), 6000));
    ASSERT_EQ(gate->GetState(), NoiseGateHysteresis::StateClosed);
    EXPECT_EQ(count(0, 4801), 4801);
    EXPECT_EQ(count(4801, 6000), 0);

    // A loud frame from closed: every sample from the one on which the
    // level passes the open threshold marks.
    const auto loud = GateSine(8000, 0.1);
    marks.clear();
    // Short, so that the ramp stays opening while the tone leaves the
    // meter's window (about 640 samples).
    gate->Process(kltest::MakeCaptureFrame(loud.data(), 100));
    ASSERT_EQ(gate->GetState(), NoiseGateHysteresis::StateOpening);
    const auto opening = markedRun();
    EXPECT_LT(opening.first, 10);
    EXPECT_EQ(opening.second, 100);

    // From opening, silence: opening goes on while the window still holds
    // the tone, closing marks (4801 samples), closed (a ramp that turned
    // back) does not.
    marks.clear();
    gate->Process(kltest::MakeCaptureFrame(std::vector<std::int16_t>(8000, 0).data(), 8000));
    ASSERT_EQ(gate->GetState(), NoiseGateHysteresis::StateClosed);
    const auto closing = markedRun();
    EXPECT_GT(closing.first, 0);
    EXPECT_EQ(closing.second - closing.first, 4801);
    EXPECT_LT(closing.second, 8000);
}

// Frame gains come from upstream stages: odd ones (not a number, infinite,
// negative, huge) and odd frame sizes (empty, longer than the delay line)
// must neither trip the sanitizers' float checks nor amplify the signal.
TEST(NoiseGateHysteresisTest, OddGainsAndFrameSizes)
{
    const float gains[] = {std::nanf(""), INFINITY, -INFINITY, -1.0f, 0.0f, 1e30f, 1e-30f};
    const std::size_t sizes[] = {0, 1, 5000};
    for (const bool automatic : {false, true})
    {
        kltest::CapturedUnits out;
        auto gate = MakeManualGate(12, out);
        gate->ApplyAutomatic(automatic);
        const auto loud = GateSine(32767, 0.5);
        for (const float gain : gains)
            for (const std::size_t size : sizes)
            {
                auto frame = kltest::MakeCaptureFrame(loud.data(), size);
                frame->SetGain(gain);
                gate->Process(frame);
            }
        for (const auto sample : out.Samples())
            ASSERT_LE(std::abs(int(sample)), 32767);
        EXPECT_GE(gate->GetThresholdIndicator(), 0.05f);
        EXPECT_GE(gate->GetLevelIndicator(), 0.0f);
    }
}

TEST(NoiseGateHysteresisTest, ControlUnits)
{
    kltest::CapturedUnits out;
    auto gate = MakeManualGate(12, out);
    GateSignal(*gate, GateSine(8000, 0.5));
    ASSERT_GT(gate->GetLevelIndicator(), 0.0f);
    ASSERT_GT(gate->GetThresholdIndicator(), 0.0f);
    out.Clear();

    auto talking = std::make_shared<MultimediaPipeline::ControlDataSenderStatus>();
    talking->SetStatus(1);
    gate->Process(talking);
    EXPECT_GT(gate->GetLevelIndicator(), 0.0f);
    gate->Process(std::make_shared<MultimediaPipeline::ControlDataSenderStatus>());
    EXPECT_EQ(gate->GetLevelIndicator(), 0.0f);
    EXPECT_EQ(gate->GetThresholdIndicator(), 0.0f);
    gate->Process(std::make_shared<MultimediaPipeline::ControlDataReset>(1));
    gate->Process(std::make_shared<MultimediaPipeline::ControlDataEndOfStream>());
    gate->Process(nullptr);
    EXPECT_EQ(out.Pattern(), "10");
}

// Indicators on the interface's scale: the threshold indicator never below
// 0.05; the level indicator from the last sample's level.
TEST(NoiseGateHysteresisTest, Indicators)
{
    struct Case
    {
        int manualThreshold;
        double amplitude;
        float thresholdIndicator;
    };
    const Case cases[] = {
        {12, 0, 0.05f},
        // open 61: (61 + 0.172) / 55 − 0.63
        {60, 3000, (61.0f + 0.1720f) / 55 - 0.63f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.manualThreshold);
        kltest::CapturedUnits out;
        auto gate = MakeManualGate(c.manualThreshold, out);
        GateSignal(*gate, GateSine(c.amplitude, 0.2));
        EXPECT_NEAR(gate->GetThresholdIndicator(), c.thresholdIndicator, 1e-3);
        const double level = c.amplitude ? 20 * std::log10(2 * c.amplitude / M_PI) : 0;
        EXPECT_NEAR(gate->GetLevelIndicator(), std::max(0.0, level / 55 - 0.63), 0.01);
    }
}

TEST(NoiseGateHysteresisTest, FollowsTheSettings)
{
    kltest::ScopedIpcEndpoint cleanup(nullptr);
    kltest::SettingsTestHome home;
    auto settings = std::make_shared<kltest::TestUserSettings>();
    klshared::SetUserSettings(settings);
    int resets = 0;
    auto gate =
        std::make_shared<NoiseGateHysteresis>(16000, std::make_unique<FixedGateSelector>(&resets));
    kltest::CapturedUnits out;
    gate->SetOutput(out.Port());
    gate->ConnectSettings();
    const std::vector<std::int16_t> silence(kltest::kCaptureFrame, 0);
    const auto oneFrame = [&] { GateSignal(*gate, silence); };

    // Applied once at connection: automatic by default (false → true resets
    // the selector before the next frame), manual threshold 12.
    EXPECT_TRUE(gate->IsAutomatic());
    oneFrame();
    EXPECT_EQ(resets, 1);
    struct Step
    {
        bool automatic;
        int resetsAfter;
    };
    for (const Step& step : {Step{true, 1}, Step{false, 1}, Step{true, 2}, Step{true, 2}})
    {
        SCOPED_TRACE(step.resetsAfter);
        settings->SetProperty(L"MultiMedia\\AudioAutoNoisegate",
                              klhelper::PropertyValue(step.automatic), true,
                              klhelper::ChangedByLogic);
        oneFrame();
        EXPECT_EQ(gate->IsAutomatic(), step.automatic);
        EXPECT_EQ(resets, step.resetsAfter);
    }
    settings->SetProperty(L"MultiMedia\\AudioAutoNoisegate", klhelper::PropertyValue(false), true,
                          klhelper::ChangedByLogic);
    settings->SetProperty(L"MultiMedia\\NoiseGateThresholdV3", klhelper::PropertyValue(20), true,
                          klhelper::ChangedByLogic);
    EXPECT_FLOAT_EQ(gate->GetCloseThreshold(), 18.0f);
    EXPECT_FLOAT_EQ(gate->GetOpenThreshold(), 25.0f);

    // Automatic mode moves the thresholds; switching it off puts the manual
    // one back without the user touching it.
    settings->SetProperty(L"MultiMedia\\AudioAutoNoisegate", klhelper::PropertyValue(true), true,
                          klhelper::ChangedByLogic);
    oneFrame();
    EXPECT_FLOAT_EQ(gate->GetCloseThreshold(), 35.0f - 3.5f);
    settings->SetProperty(L"MultiMedia\\AudioAutoNoisegate", klhelper::PropertyValue(false), true,
                          klhelper::ChangedByLogic);
    EXPECT_FLOAT_EQ(gate->GetCloseThreshold(), 18.0f);
    oneFrame();
    EXPECT_FLOAT_EQ(gate->GetCloseThreshold(), 18.0f);
    EXPECT_FLOAT_EQ(gate->GetOpenThreshold(), 25.0f);

    // The subscriptions end with the gate.
    gate.reset();
    settings->SetProperty(L"MultiMedia\\NoiseGateThresholdV3", klhelper::PropertyValue(30), true,
                          klhelper::ChangedByLogic);

    NoiseGateHysteresis unowned(16000);
    EXPECT_THROW(unowned.ConnectSettings(), std::bad_weak_ptr);
}

// Every 3000 frames the ratio of closed to open frames is logged once and
// both counters start again.
TEST(NoiseGateHysteresisTest, RatioLineEvery3000Frames)
{
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    kltest::CapturedUnits out;
    auto gate = MakeManualGate(12, out);
    const std::vector<std::int16_t> silence(10 * 5999, 0);
    GateSignal(*gate, silence, 10);
    EXPECT_EQ(log.CountContaining("VoIP: Noisegate ratio 3000 , 0"), 1u);
    GateSignal(*gate, std::vector<std::int16_t>(10, 0), 10);
    EXPECT_EQ(log.CountContaining("VoIP: Noisegate ratio 3000 , 0"), 2u);
}

}  // namespace
