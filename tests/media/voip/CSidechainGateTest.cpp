#include "media/voip/CSidechainGate.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/media/audio/AudioCaptureTestSupport.h"
#include "tests/media/voip/codecs/CodecTestSupport.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserSettingsFixtures.h"

namespace
{

using klmultimedia::AudioFormat;
using klmultimedia::CSidechainGate;

// The remote computer sound's block argument: blocks of up to 1200 samples
// per channel.
constexpr std::uint32_t kGateBlockArgument = 120;

// The gate's four settings, stored in fresh process-wide user settings for
// the fixture's lifetime.
struct GateSettings
{
    bool bypass = false;
    int attackMs = 60;
    int releaseMs = 1000;
    int attenuationDb = 90;
};

class GateSettingsHome
{
public:
    explicit GateSettingsHome(const GateSettings& values)
        : m_settings(std::make_shared<kltest::TestUserSettings>())
    {
        klshared::SetUserSettings(m_settings);
        Store(values);
    }

    void Store(const GateSettings& values)
    {
        Set(L"MultiMedia\\RemoteAudioBypassGate", klhelper::PropertyValue(values.bypass));
        Set(L"MultiMedia\\RemoteAudioAttack", klhelper::PropertyValue(values.attackMs));
        Set(L"MultiMedia\\RemoteAudioReleaseTime", klhelper::PropertyValue(values.releaseMs));
        Set(L"MultiMedia\\RemoteAudioAttenuation", klhelper::PropertyValue(values.attenuationDb));
    }

private:
    void Set(const wchar_t* key, const klhelper::PropertyValue& value)
    {
        m_settings->SetProperty(key, value, true, klhelper::ChangedByLogic);
    }

    kltest::ScopedIpcEndpoint m_cleanup{nullptr};
    kltest::SettingsTestHome m_home;
    std::shared_ptr<kltest::TestUserSettings> m_settings;
};

// Runs `signal` through `gate` in blocks of `block` samples; the side-chain
// is set before each block from `activeAt` (the block's first sample index).
template <typename ActiveAt>
std::vector<std::int16_t> RunSidechainGate(CSidechainGate& gate, std::vector<std::int16_t> signal,
                                           std::size_t block, ActiveAt activeAt)
{
    for (std::size_t start = 0; start < signal.size(); start += block)
    {
        gate.SetSidechain(activeAt(start));
        const std::size_t count = std::min(block, signal.size() - start);
        gate.Process(signal.data() + start, static_cast<std::uint32_t>(count));
    }
    return signal;
}

// Reads the envelope of a gated tone against the tone, in 1-ms windows
// (one period of the 1000 Hz tone per window), with numpy: how long after
// the side-chain began the output is all zeros, how long after it ended the
// output equals the input again, the gain in the middle of each fade, and
// the level in dB of the last window before the mute.
constexpr const char* kGateEnvelopeScript = R"PY(
import sys
import numpy as np
inp = np.fromfile(sys.argv[1], dtype='<i2').astype(np.float64)
out = np.fromfile(sys.argv[2], dtype='<i2').astype(np.float64)
per_ms = int(sys.argv[3])
on, off, attack, release = (int(v) for v in sys.argv[4:8])
windows = len(inp) // per_ms
inw = np.abs(inp[:windows * per_ms]).reshape(windows, per_ms)
outw = np.abs(out[:windows * per_ms]).reshape(windows, per_ms)
ratio = outw.max(axis=1) / inw.max(axis=1)
exact = np.all(inw == outw, axis=1)
silent = np.all(outw == 0, axis=1)
mute = next(w for w in range(on, windows) if silent[w]) - on
full = next(w for w in range(off, windows) if exact[w]) - off
before_mute = ratio[on + mute - 1]
level = 20 * np.log10(before_mute) if before_mute > 0 else -200.0
print(mute, full, ratio[on + attack // 2], ratio[off + release // 2], level)
)PY";

struct GateEnvelopeReport
{
    int muteMs;
    int fullMs;
    double midFadeDown;
    double midFadeUp;
    double levelBeforeMuteDb;
};

// Fades of a sox-made tone: the mute begins one attack after the side-chain
// starts and the tone is whole again one release after it ends, each fade
// linear in gain (half way at half time), the fade down reaching the
// attenuation before the mute; with stereo the fade lengths still hold in
// time.
TEST(CSidechainGateTest, FadesOfAToneFollowTheSettings)
{
    if (!kltest::ToolAvailable("sox"))
        GTEST_SKIP() << "sox is not installed (scripts/setup.sh installs it)";
    struct Case
    {
        const char* name;
        GateSettings settings;
        std::uint32_t channels;
    };
    const Case cases[] = {
        {"defaults, mono", GateSettings{}, 1},
        {"short fades, stereo", GateSettings{false, 20, 300, 90}, 2},
        {"6 dB", GateSettings{false, 40, 400, 6}, 1},
        {"0 dB", GateSettings{false, 30, 200, 0}, 1},
    };
    constexpr int kRate = 48000;
    constexpr int kOnMs = 100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GateSettingsHome home(c.settings);
        kltest::TempDir folder;
        const int offMs = kOnMs + c.settings.attackMs + 200;
        const int totalMs = offMs + c.settings.releaseMs + 100;
        const auto tone = kltest::SynthesizeWithSox(
            folder.Path(), "tone", {std::to_string(totalMs / 1000.0), "sine", "1000", "vol", "0.5"},
            kRate, static_cast<int>(c.channels));
        ASSERT_TRUE(tone);
        const std::size_t perMs = kRate / 1000 * c.channels;
        ASSERT_EQ(tone->size(), perMs * totalMs);

        auto gate = CSidechainGate::Create(AudioFormat(kRate, 16, c.channels), kGateBlockArgument);
        const auto out =
            RunSidechainGate(*gate, *tone, kGateBlockArgument * c.channels,
                             [&](std::size_t start)
                             {
                                 const std::size_t ms = start / perMs;
                                 return ms >= kOnMs && ms < static_cast<std::size_t>(offMs);
                             });
        kltest::WriteSamples(folder.File("in.raw"), *tone);
        kltest::WriteSamples(folder.File("out.raw"), out);
        const auto printed = kltest::RunPython(
            kGateEnvelopeScript,
            {folder.File("in.raw"), folder.File("out.raw"), std::to_string(perMs),
             std::to_string(kOnMs), std::to_string(offMs), std::to_string(c.settings.attackMs),
             std::to_string(c.settings.releaseMs)});
        if (!printed)
            GTEST_SKIP() << "python3 with numpy is not installed";
        GateEnvelopeReport report{};
        std::istringstream(*printed) >> report.muteMs >> report.fullMs >> report.midFadeDown >>
            report.midFadeUp >> report.levelBeforeMuteDb;
        SCOPED_TRACE(*printed);

        const double depth = 1.0 - std::pow(10.0, c.settings.attenuationDb / -20.0);
        EXPECT_GE(report.muteMs, c.settings.attackMs);
        EXPECT_LE(report.muteMs, c.settings.attackMs + 1);
        // At 0 dB the gain stays 1: the mute ends with the side-chain.
        const int fadeUpMs = c.settings.attenuationDb == 0 ? 0 : c.settings.releaseMs;
        EXPECT_GE(report.fullMs, fadeUpMs);
        EXPECT_LE(report.fullMs, fadeUpMs + 1);
        // A window's peak lies a quarter or three quarters of a period into
        // it: the gain there is off by up to one window's share of the fade.
        EXPECT_NEAR(report.midFadeDown, 1.0 - depth / 2, depth / c.settings.attackMs + 0.005);
        EXPECT_NEAR(report.midFadeUp, 1.0 - depth / 2, depth / c.settings.releaseMs + 0.005);
        // A deep fade is still on its way down in its last window; a shallow
        // one has reached its floor.
        if (c.settings.attenuationDb <= 20)
            EXPECT_NEAR(report.levelBeforeMuteDb, -c.settings.attenuationDb, 0.5);
    }
}

// Sample by sample on a constant input with the defaults at 48000 Hz mono:
// the first sample under an active side-chain keeps its value, the next
// 2880 fall linearly to the floor, and from sample 2882 on all are 0 (a
// whole block too, once closed).
TEST(CSidechainGateTest, ActiveFromTheStartFadesOverTheAttackThenMutes)
{
    GateSettingsHome home(GateSettings{});
    auto gate = CSidechainGate::Create(AudioFormat(48000, 16, 1), kGateBlockArgument);
    const std::vector<std::int16_t> constant(4800, 10000);
    const auto out = RunSidechainGate(*gate, constant, 120, [](std::size_t) { return true; });
    const double depth = 1.0 - std::pow(10.0, -90.0 / 20.0);
    EXPECT_EQ(out[0], 10000);
    for (std::size_t i = 1; i <= 2880; ++i)
    {
        const double expected = 10000.0 * (1.0 - depth * static_cast<double>(i) / 2880.0);
        ASSERT_NEAR(out[i], expected, 1.0) << "sample " << i + 1;
        ASSERT_LT(out[i], out[i - 1]) << "sample " << i + 1;
    }
    for (std::size_t i = 2881; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0) << "sample " << i + 1;
    EXPECT_EQ(gate->GetState(), CSidechainGate::StateClosed);
}

// The side-chain ending while closed: the next sample opens at the floor
// gain and each following one rises by depth ÷ (48 × release); at 20 dB the
// floor is 0.1.
TEST(CSidechainGateTest, EndingWhileClosedRisesFromTheFloor)
{
    GateSettingsHome home(GateSettings{false, 60, 1000, 20});
    auto gate = CSidechainGate::Create(AudioFormat(48000, 16, 1), kGateBlockArgument);
    const std::vector<std::int16_t> constant(120, 10000);
    for (int block = 0; block < 30; ++block)
        RunSidechainGate(*gate, constant, 120, [](std::size_t) { return true; });
    ASSERT_EQ(gate->GetState(), CSidechainGate::StateClosed);

    const auto out = RunSidechainGate(*gate, std::vector<std::int16_t>(1200, 10000), 1200,
                                      [](std::size_t) { return false; });
    EXPECT_EQ(gate->GetState(), CSidechainGate::StateOpening);
    EXPECT_NEAR(out[0], 1000, 1);
    for (std::size_t i = 1; i < out.size(); ++i)
        ASSERT_NEAR(out[i], 1000.0 + 10000.0 * 0.9 * static_cast<double>(i) / 48000.0, 1.0)
            << "sample " << i + 1;
}

// A fade interrupted half way turns around from the gain it reached: no
// step between neighbouring samples is larger than one step of the fade,
// and the tone is whole again after the release.
TEST(CSidechainGateTest, AnInterruptedFadeTurnsAroundWithoutAJump)
{
    GateSettingsHome home(GateSettings{false, 60, 100, 90});
    auto gate = CSidechainGate::Create(AudioFormat(48000, 16, 1), kGateBlockArgument);
    const std::vector<std::int16_t> constant(48000, 10000);
    // Active for 30 ms (12 blocks), then over: back and forth once more.
    const auto out = RunSidechainGate(*gate, constant, 120,
                                      [](std::size_t start)
                                      { return start < 1440 || (start >= 3840 && start < 4800); });
    int largestStep = 0;
    int lowest = 10000;
    for (std::size_t i = 1; i < out.size(); ++i)
    {
        largestStep = std::max(largestStep, std::abs(out[i] - out[i - 1]));
        lowest = std::min<int>(lowest, out[i]);
    }
    // One step of the fade down: 10000 ÷ 2880, plus the truncation.
    EXPECT_LE(largestStep, 5);
    EXPECT_NEAR(out[1440], 5000, 10);
    EXPECT_GT(lowest, 4900);
    EXPECT_EQ(out.back(), 10000);
    EXPECT_EQ(gate->GetState(), CSidechainGate::StateOpen);
}

// What leaves every sample as it came: a bypassed gate, a block beyond the
// largest (the state does not move either), an open gate without the
// side-chain; and at 0 dB (or below) the fade keeps the gain at 1, yet the
// closed gate mutes. The settings are read once, at creation.
TEST(CSidechainGateTest, WhatPassesUntouched)
{
    struct Case
    {
        const char* name;
        GateSettings settings;
        std::uint32_t channels;
        std::size_t block;
        bool active;
        CSidechainGate::State endState;
        std::size_t untouched;  // leading samples left as they came
    };
    const Case cases[] = {
        {"bypassed", GateSettings{true, 60, 1000, 90}, 1, 120, true, CSidechainGate::StateBypassed,
         9600},
        {"mono block of 1201", GateSettings{}, 1, 1201, true, CSidechainGate::StateOpen, 9608},
        {"stereo block of 2401", GateSettings{}, 2, 2401, true, CSidechainGate::StateOpen, 9604},
        {"no side-chain", GateSettings{}, 1, 120, false, CSidechainGate::StateOpen, 9600},
        {"0 dB fades", GateSettings{false, 60, 1000, 0}, 1, 120, true, CSidechainGate::StateClosed,
         2881},
        // A negative attenuation never amplifies: it acts as 0 dB.
        {"-20 dB fades", GateSettings{false, 60, 1000, -20}, 1, 120, true,
         CSidechainGate::StateClosed, 2881},
        {"stereo block of 2400 is gated", GateSettings{}, 2, 2400, true,
         CSidechainGate::StateClosed, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GateSettingsHome home(c.settings);
        auto gate = CSidechainGate::Create(AudioFormat(48000, 16, c.channels), kGateBlockArgument);
        // Changes after creation do not reach the gate.
        home.Store(GateSettings{!c.settings.bypass, 1, 1, 6});
        std::vector<std::int16_t> ramp(c.untouched > 9600 ? c.untouched : 9600);
        for (std::size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = static_cast<std::int16_t>(static_cast<int>(i % 2000) * 16 - 16000);
        const auto out =
            RunSidechainGate(*gate, ramp, c.block, [&](std::size_t) { return c.active; });
        EXPECT_EQ(gate->GetState(), c.endState);
        std::size_t same = 0;
        while (same < out.size() && out[same] == ramp[same])
            ++same;
        EXPECT_EQ(same, c.untouched);
        if (c.endState == CSidechainGate::StateClosed)
            EXPECT_EQ(out.back(), 0);
    }
}

// Without user settings the registered defaults apply: at 16000 Hz the
// 60-ms fade-down is 960 samples after the first.
TEST(CSidechainGateTest, WithoutUserSettingsTheDefaultsApply)
{
    kltest::ScopedIpcEndpoint cleanup(nullptr);
    auto gate = CSidechainGate::Create(AudioFormat(16000, 16, 1), kGateBlockArgument);
    gate->SetSidechain(true);
    std::vector<std::int16_t> samples(961, 10000);
    gate->Process(samples.data(), 961);
    EXPECT_EQ(gate->GetState(), CSidechainGate::StateClosing);
    gate->Process(samples.data(), 1);
    EXPECT_EQ(gate->GetState(), CSidechainGate::StateClosed);
}

}  // namespace
