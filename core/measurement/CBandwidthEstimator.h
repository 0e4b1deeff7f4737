#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/measurement/BandwidthTestResult.h"
#include "core/measurement/IBandwidthTest.h"
#include "core/measurement/MeasurementClock.h"
#include "core/wire/CCommand.h"

namespace klhelper
{

// Thrown by CBandwidthEstimator::GetTest for an unknown test type.
class CBandwidthEstimatorException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    ~CBandwidthEstimatorException() override;
};

// Measures the link behind one transport carrier with a set of tests (one
// per test type) that exchange CMD_BANDWIDTH_TEST packets with the partner's
// estimator. Between StartTests and StopTests each test is kept on a
// schedule: the owner polls HasDueTest / RunDueTest from its timer (planning
// the next poll with GetTimeUntilNextTest), and every answer reports the
// test's new result and puts the test back on the schedule after its
// interval scaled by the result's reliability (x1, x1, x12, x60), plus up to
// a fifth of that as jitter.
//
// A derived estimator sends the packets over its carrier (SendTestPacket,
// SendTestPackets) and publishes the results (ReportResult); it feeds every
// received CMD_BANDWIDTH_TEST packet to ProcessTestPacket.
//
// Safe against calls from any thread. Tests run (Start) and the derived
// operations are called with no lock of the estimator held, so they may call
// back into it, but they must not destroy it. The estimator owns its tests
// and deletes them when it is destroyed; nothing is called after that.
class CBandwidthEstimator
{
public:
    // Due times are compared with wrap-around arithmetic: a time is reached
    // when now minus it, as unsigned 32 bits, is below this.
    static constexpr std::uint32_t kWrapHalf = 0x7FFFFFFF;

    explicit CBandwidthEstimator(
        std::shared_ptr<IMeasurementClock> clock = CreateSystemMeasurementClock());
    CBandwidthEstimator(const CBandwidthEstimator&) = delete;
    CBandwidthEstimator& operator=(const CBandwidthEstimator&) = delete;
    virtual ~CBandwidthEstimator();

    // Handles one received test packet: an answer goes to its test, whose new
    // result is reported before the test is scheduled again; a probe goes to
    // its test to be answered. Malformed or short packets are ignored; a
    // packet for an unknown test type is logged. True when the packet was an
    // answer.
    virtual bool ProcessTestPacket(const CCommand& packet);
    // Sends one packet to the partner.
    virtual void SendTestPacket(const CCommand& packet) = 0;
    // Sends the packets in order, back to back.
    virtual void SendTestPackets(const std::vector<CCommand>& packets) = 0;
    // Publishes a test's new result.
    virtual void ReportResult(const BandwidthTestResult& result) = 0;

    // Registers a test under its GetTestType. A type is registered once; a
    // second test of a registered type is discarded.
    void AddTest(std::unique_ptr<IBandwidthTest> test);
    // Throws CBandwidthEstimatorException("test not found") for an unknown type.
    IBandwidthTest* GetTest(std::int32_t testType) const;

    // Replaces the schedule with every registered test due at once (plus
    // jitter) and marks the estimator started.
    void StartTests();
    // Marks the estimator stopped and empties the schedule; results stay.
    void StopTests();
    bool IsStarted() const;
    // Started, something scheduled and the earliest due time reached.
    bool HasDueTest() const;
    // Milliseconds until the earliest due time, 0 when it has passed, -1 when
    // nothing is scheduled.
    std::int32_t GetTimeUntilNextTest() const;
    // Takes the earliest entry off the schedule when it is due and starts its
    // test.
    void RunDueTest();

    IMeasurementClock& GetClock() const { return *m_clock; }

private:
    struct ScheduledTest
    {
        std::uint32_t dueTime;
        IBandwidthTest* test;
    };

    // Puts the test on the schedule unless it asks to stop. After an answer
    // (not `immediately`) a stopped estimator or a test already on the
    // schedule is left as it is, so that the schedule holds at most one run
    // per test.
    void ScheduleTest(IBandwidthTest& test, bool immediately);
    bool HasDueTestLocked() const;

    const std::shared_ptr<IMeasurementClock> m_clock;

    mutable std::mutex m_testsMutex;
    std::map<std::int32_t, std::unique_ptr<IBandwidthTest>> m_tests;

    mutable std::recursive_mutex m_scheduleMutex;
    std::vector<ScheduledTest> m_schedule;  // heap, earliest due time first
    bool m_started = false;
};

}  // namespace klhelper
