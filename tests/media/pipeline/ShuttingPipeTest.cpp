#include "media/pipeline/stages/ShuttingPipe.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/pipeline/stages/ForwardingFilter.h"
#include "media/pipeline/threads/ThreadPool.h"
#include "media/pipeline/units/ControlData.h"
#include "tests/media/audio/AudioCaptureTestSupport.h"
#include "tests/media/pipeline/RecordingFilter.h"

namespace
{

using namespace MultimediaPipeline;
using kltest::RecordingFilter;

// What leaves a shutting pipe for a list of steps, seen through a
// forwarding filter. Every list ends by opening the pipe and pushing an end
// marker, so that the test knows when everything has passed.
struct ShuttingCase
{
    const char* name;
    // 'F' a frame, '0' / '1' a sender status, 'X' an end marker, 'o' open,
    // 's' shut.
    std::string steps;
    std::string expected;
};

TEST(ShuttingPipeTest, PassesOnlyWhileOpenAndAnnouncesTheVoiceAtEachSwitch)
{
    const ShuttingCase cases[] = {
        {"made shut: silence recorded, nothing announced", "F1F0FoX", "X"},
        {"open passes everything", "oF1F0FoX", "F1F0FX"},
        {"status while shut is only recorded, then announced", "1FFoFoX", "1F1X"},
        {"no voice recorded: switching announces nothing", "1F0osFoX", "X"},
        {"shutting while the voice is active ends it", "o1FsFoX", "1F01X"},
        {"a repeated switch announces again", "1oosFsoX", "11001X"},
        {"only the last status counts", "10o1FoX", "1F1X"},
    };
    auto pool = ThreadPool::Create(2, L"Shutting");
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        auto pipe = ShuttingPipe::Create(pool);
        auto forwarding = std::make_shared<ForwardingFilter>();
        auto recorder = std::make_shared<RecordingFilter>();
        forwarding->SetOutput(std::make_shared<PipeInputPort>([recorder](const DataPtr& unit)
                                                              { recorder->Process(unit); }));
        pipe->SetFilter(forwarding);
        const auto input = pipe->GetInputPort();
        const std::vector<std::int16_t> silence(320);
        for (const char step : testCase.steps)
        {
            switch (step)
            {
                case 'o':
                    pipe->SetShut(false);
                    break;
                case 's':
                    pipe->SetShut(true);
                    break;
                case 'F':
                    input->Push(kltest::MakeCaptureFrame(silence.data(), silence.size()));
                    break;
                case 'X':
                    input->Push(std::make_shared<ControlDataEndOfStream>());
                    break;
                default:
                {
                    auto status = std::make_shared<ControlDataSenderStatus>();
                    status->SetStatus(step == '1' ? 1 : 0);
                    input->Push(status);
                }
            }
        }
        const auto units = recorder->WaitForUnits(testCase.expected.size());
        EXPECT_EQ(kltest::UnitPattern(units), testCase.expected);
        EXPECT_FALSE(recorder->Overlapped());
        // The forwarding filter notes the last status it passed.
        const auto lastStatus = testCase.expected.find_last_of("01");
        EXPECT_EQ(forwarding->IsSenderActive(),
                  lastStatus != std::string::npos && testCase.expected[lastStatus] == '1');
    }
}

// A port outlives its pipe harmlessly: what it takes then is dropped.
TEST(ShuttingPipeTest, APortWithoutItsPipeDropsUnits)
{
    auto pool = ThreadPool::Create(1, L"Shutting");
    auto pipe = ShuttingPipe::Create(pool);
    auto recorder = std::make_shared<RecordingFilter>();
    pipe->SetFilter(recorder);
    pipe->SetShut(false);
    const auto input = pipe->GetInputPort();
    pipe.reset();
    input->Push(std::make_shared<ControlDataEndOfStream>());
    pool->StopThreads();
    EXPECT_TRUE(recorder->Units().empty());
}

}  // namespace
