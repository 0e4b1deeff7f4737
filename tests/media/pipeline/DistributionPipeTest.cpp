#include "media/pipeline/stages/DistributionPipe.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/errors/CException.h"
#include "media/pipeline/threads/ThreadPool.h"
#include "media/pipeline/units/ControlData.h"
#include "tests/media/audio/AudioCaptureTestSupport.h"
#include "tests/media/pipeline/RecordingFilter.h"
#include "tests/support/LogFileCapture.h"

namespace
{

using namespace MultimediaPipeline;
using kltest::RecordingFilter;

DataPtr NumberedMarker(int number)
{
    auto unit = std::make_shared<ControlDataSenderStatus>();
    unit->SetStatus(1);
    unit->SetSequenceNumber(number);
    return unit;
}

std::vector<int> SequenceNumbers(const std::vector<DataPtr>& units)
{
    std::vector<int> numbers;
    for (const auto& unit : units)
    {
        numbers.push_back(unit->GetSequenceNumber());
    }
    return numbers;
}

// A unit that cannot be cloned: it gives none, or throws as an interleaved
// frame does.
class UncloneableUnit : public ControlData
{
public:
    explicit UncloneableUnit(bool throws) : m_throws(throws) {}
    int GetKind() const override { return DataKindMuteChannel; }
    Data* Clone() const override
    {
        if (m_throws)
            throw klhelper::CException("not cloneable");
        return nullptr;
    }
    Data* CreateEmpty() const override { return nullptr; }

private:
    bool m_throws;
};

// An output of the pipe under test: a port into a recording filter.
struct DistributionOutput
{
    std::shared_ptr<RecordingFilter> filter = std::make_shared<RecordingFilter>();
    PipeInputPortPtr port = std::make_shared<PipeInputPort>([filter = filter](const DataPtr& unit)
                                                            { filter->Process(unit); });
};

// Every output sees every unit in input order; the first output in port
// order gets the units themselves, the others clones of their own, each on
// a pool thread.
TEST(DistributionPipeTest, TheFirstOutputGetsTheUnitTheOthersClones)
{
    auto pool = ThreadPool::Create(2, L"Distribution");
    auto pipe = DistributionPipe::Create(pool);
    std::vector<DistributionOutput> outputs(3);
    for (const auto& output : outputs)
    {
        pipe->AddOutput(output.port);
    }
    const auto input = pipe->GetInputPort();
    std::vector<DataPtr> sent;
    std::vector<int> expected;
    for (int number = 0; number < 30; ++number)
    {
        sent.push_back(NumberedMarker(number));
        expected.push_back(number);
        input->Push(sent.back());
    }
    const auto uncloneable = std::make_shared<UncloneableUnit>(false);
    const auto throwing = std::make_shared<UncloneableUnit>(true);
    input->Push(uncloneable);
    input->Push(throwing);

    const auto firstPort = std::min_element(
        outputs.begin(), outputs.end(),
        [](const DistributionOutput& a, const DistributionOutput& b) { return a.port < b.port; });
    for (auto output = outputs.begin(); output != outputs.end(); ++output)
    {
        SCOPED_TRACE(output - outputs.begin());
        auto units = output->filter->WaitForUnits(32);
        ASSERT_EQ(units.size(), 32u);
        // Shared by everyone: the units are not changed once pushed.
        EXPECT_EQ(units.back(), throwing);
        units.pop_back();
        EXPECT_EQ(units.back(), uncloneable);
        units.pop_back();
        EXPECT_EQ(SequenceNumbers(units), expected);
        EXPECT_EQ(kltest::UnitPattern(units), std::string(30, '1'));
        for (std::size_t i = 0; i < units.size(); ++i)
        {
            EXPECT_EQ(units[i] == sent[i], output == firstPort) << i;
        }
        for (const auto& thread : output->filter->Threads())
        {
            EXPECT_NE(thread, std::this_thread::get_id());
        }
        EXPECT_FALSE(output->filter->Overlapped());
    }
}

// Changes take effect in order with the units: a unit pushed after a
// removal no longer reaches that output, one pushed before still does; a
// port added twice is one output; without outputs units vanish.
TEST(DistributionPipeTest, OutputsChangeInOrderWithTheUnits)
{
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    auto pool = ThreadPool::Create(2, L"Distribution");
    auto pipe = DistributionPipe::Create(pool);
    pipe->SetLogPrefix(L"VoIP: Sender: ");
    const auto input = pipe->GetInputPort();
    input->Push(NumberedMarker(0));  // no output yet

    DistributionOutput kept;
    DistributionOutput removed;
    pipe->AddOutput(kept.port);
    pipe->AddOutput(kept.port);
    pipe->AddOutput(removed.port);
    input->Push(NumberedMarker(1));
    input->Push(NumberedMarker(2));
    pipe->RemoveOutput(removed.port);
    input->Push(NumberedMarker(3));
    pipe->RemoveOutput(kept.port);
    input->Push(NumberedMarker(4));
    // Added again, the port gets a new strand: what was posted to its old
    // one must have arrived first for the order to hold.
    EXPECT_EQ(SequenceNumbers(kept.filter->WaitForUnits(3)), (std::vector<int>{1, 2, 3}));
    pipe->AddOutput(kept.port);
    input->Push(NumberedMarker(5));

    EXPECT_EQ(SequenceNumbers(kept.filter->WaitForUnits(4)), (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(SequenceNumbers(removed.filter->WaitForUnits(2)), (std::vector<int>{1, 2}));
    pipe.reset();
    pool->StopThreads();
    EXPECT_EQ(removed.filter->Units().size(), 2u);
    EXPECT_EQ(kept.filter->Units().size(), 4u);
    EXPECT_EQ(log.CountContaining("VoIP: Sender: Distribution pipe: Filter "), 6u);
    EXPECT_EQ(log.CountContaining(" removed"), 2u);
}

}  // namespace
