/*
 * Plays buffers through an output queue that needs no sound hardware and checks what it played,
 * metered, handed back and recorded. A buffer is allocated by the queue, filled, given its byte
 * size and enqueued; once played, it comes back through the output callback, which may enqueue it
 * again. In stepped pacing PlayNext plays one buffer on the caller's thread, while in real time a
 * clock thread does it. The default pacing is shared by the whole program and read when a queue is
 * created, so tests set it just before Create and put real time back right after.
 */
#include "platform/audio/HeadlessOutputQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/audio/WavFile.h"
#include "tests/support/Polling.h"

namespace
{

using klplatform::HeadlessOutputQueue;
using klplatform::OutputQueue;

TEST(HeadlessOutputQueueTest, RefusesFormatsItCannotPlay)
{
    const struct
    {
        // The format reads as sample rate, channels and bits per sample; each refused case spoils
        // one of the three.
        OutputQueue::Format format;
        bool accepted;
    } cases[] = {
        {{16000, 1, 16}, true},  {{48000, 2, 32}, true}, {{0, 1, 16}, false},
        {{16000, 0, 16}, false}, {{16000, 1, 8}, false}, {{16000, 9, 16}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format.channels);
        // Starts as neither expected success nor left over from the last case, so Create has to
        // write 0 on success too.
        int status = 1;
        const auto queue = OutputQueue::Create(
            c.format, [](OutputQueue::Buffer*) {}, status);
        EXPECT_EQ(c.accepted, queue != nullptr);
        EXPECT_EQ(c.accepted ? 0 : OutputQueue::kStatusInvalidParameter, status);
    }
    // The format is a good one, so the missing callback is the reason for the refusal.
    int status = 0;
    EXPECT_FALSE(OutputQueue::Create({16000, 1, 16}, nullptr, status));
}

// Stereo at half volume: the record and the meter of each channel are
// taken after the volume; a buffer that is not the queue's is refused.
TEST(HeadlessOutputQueueTest, PlaysAtItsVolumeAndMetersEachChannel)
{
    HeadlessOutputQueue::SetDefaultPacing(HeadlessOutputQueue::Pacing::Stepped);
    // Needs no lock: with stepped pacing the callback runs inside PlayNext, on this thread.
    std::vector<OutputQueue::Buffer*> returned;
    int status = 0;
    auto queue = OutputQueue::Create(
        {16000, 2, 16}, [&](OutputQueue::Buffer* b) { returned.push_back(b); }, status);
    HeadlessOutputQueue::SetDefaultPacing(HeadlessOutputQueue::Pacing::RealTime);
    auto& headless = dynamic_cast<HeadlessOutputQueue&>(*queue);
    OutputQueue::Buffer foreign;
    EXPECT_EQ(OutputQueue::kStatusInvalidBuffer, queue->Enqueue(&foreign));
    EXPECT_EQ(OutputQueue::kStatusInvalidParameter, queue->SetVolume(1.5F));
    EXPECT_EQ(0, queue->SetVolume(0.5F));
    std::vector<OutputQueue::ChannelLevel> levels;
    // Levels are refused until metering is enabled.
    EXPECT_EQ(OutputQueue::kStatusInvalidParameter, queue->GetLevelMeter(levels));
    EXPECT_EQ(0, queue->EnableLevelMetering(true));

    OutputQueue::Buffer* buffer = nullptr;
    // 8 bytes are two frames of two 16-bit channels.
    ASSERT_EQ(0, queue->AllocateBuffer(8, buffer));
    const std::int16_t samples[4] = {16384, -32768, -16384, 0};  // left ±0.5, right -1 and 0
    std::memcpy(buffer->data.data(), samples, 8);
    buffer->byteSize = 8;
    ASSERT_EQ(0, queue->Enqueue(buffer));
    EXPECT_FALSE(headless.PlayNext());  // not started
    ASSERT_EQ(0, queue->Start());
    ASSERT_TRUE(headless.PlayNext());
    // The callback just notes the buffer and does not enqueue it again, so the queue is now empty.
    EXPECT_FALSE(headless.PlayNext());
    EXPECT_EQ(std::vector<OutputQueue::Buffer*>{buffer}, returned);
    // Each sample is divided by 32768 and then halved by the volume: 16384 becomes 0.5, then 0.25.
    EXPECT_EQ((std::vector<float>{0.25F, -0.5F, -0.25F, 0.0F}), headless.Played());
    ASSERT_EQ(0, queue->GetLevelMeter(levels));
    ASSERT_EQ(2u, levels.size());
    EXPECT_FLOAT_EQ(0.25F, levels[0].averagePower);
    EXPECT_FLOAT_EQ(0.25F, levels[0].peakPower);
    // The average is a root mean square: the right channel played -0.5 and 0, so sqrt((0.25 + 0) /
    // 2), about 0.354. On the left both values have size 0.25, which makes average and peak equal.
    EXPECT_FLOAT_EQ(0.5F / std::sqrt(2.0F), levels[1].averagePower);
    EXPECT_FLOAT_EQ(0.5F, levels[1].peakPower);
}

// Real time: buffers of 10 ms come back about every 10 ms, and none after Stop.
TEST(HeadlessOutputQueueTest, RealTimeClockPacesBuffers)
{
    std::atomic<int> back{0};
    // The callback needs the queue before Create has returned it; the pointer is set before Start,
    // so it is valid by the time a buffer comes back.
    OutputQueue* self = nullptr;
    int status = 0;
    auto queue = OutputQueue::Create(
        {16000, 1, 16},
        [&](OutputQueue::Buffer* b)
        {
            ++back;
            // One buffer goes round for the whole test, so each return stands for another 10 ms
            // played.
            self->Enqueue(b);
        },
        status);
    self = queue.get();
    OutputQueue::Buffer* buffer = nullptr;
    // 320 bytes are 160 frames of 16-bit mono, 10 ms at 16000 Hz.
    ASSERT_EQ(0, queue->AllocateBuffer(320, buffer));
    buffer->byteSize = 320;
    ASSERT_EQ(0, queue->Enqueue(buffer));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(0, queue->Start());
    ASSERT_TRUE(kltest::WaitUntil([&] { return back >= 10; }));
    ASSERT_EQ(0, queue->Stop(true));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    // Taken after Stop has returned; the sleep that follows lasts three buffers, in which a clock
    // still running would raise the count.
    const int stopped = back;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(stopped, back.load());
}

// The output callback stops the queue on the queue's own thread (the caller
// of PlayNext, or the clock thread): it does not wait for itself, nothing
// plays after it, and the queue starts again from its owner's thread.
TEST(HeadlessOutputQueueTest, OutputCallbackMayStopTheQueue)
{
    for (const auto pacing :
         {HeadlessOutputQueue::Pacing::Stepped, HeadlessOutputQueue::Pacing::RealTime})
    {
        for (const bool immediate : {true, false})
        {
            SCOPED_TRACE(std::string(pacing == HeadlessOutputQueue::Pacing::Stepped ? "stepped"
                                                                                    : "real time") +
                         (immediate ? ", immediate" : ", drained"));
            HeadlessOutputQueue::SetDefaultPacing(pacing);
            // The values the callback captures are declared before the queue, so they outlive it
            // and its clock thread.
            std::atomic<int> back{0};
            std::atomic<bool> stopOnReturn{true};
            OutputQueue* self = nullptr;
            int status = 0;
            auto queue = OutputQueue::Create(
                {16000, 1, 16},
                [&](OutputQueue::Buffer* b)
                {
                    ++back;
                    // Enqueued before the stop, so a buffer is waiting when the queue stops; that
                    // it is neither played nor dropped is checked below.
                    self->Enqueue(b);
                    if (stopOnReturn)
                    {
                        self->Stop(immediate);
                    }
                },
                status);
            HeadlessOutputQueue::SetDefaultPacing(HeadlessOutputQueue::Pacing::RealTime);
            ASSERT_NE(nullptr, queue);
            self = queue.get();
            auto& headless = dynamic_cast<HeadlessOutputQueue&>(*queue);
            OutputQueue::Buffer* buffer = nullptr;
            ASSERT_EQ(0, queue->AllocateBuffer(320, buffer));
            buffer->byteSize = 320;
            ASSERT_EQ(0, queue->Enqueue(buffer));
            ASSERT_EQ(0, queue->Start());
            if (pacing == HeadlessOutputQueue::Pacing::Stepped)
            {
                ASSERT_TRUE(headless.PlayNext());
                // Refused because the queue is stopped, not because it is empty.
                EXPECT_FALSE(headless.PlayNext());
            }
            // In real time the stop happens on the clock thread, so it has to be waited for; a
            // stepped queue has stopped already.
            ASSERT_TRUE(kltest::WaitUntil([&] { return !queue->IsRunning(); }));
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            EXPECT_EQ(1, back.load());
            // The waiting buffer stays queued after both kinds of stop, and the second start plays
            // it without a new Enqueue.
            EXPECT_EQ(1u, headless.EnqueuedCount());

            stopOnReturn = false;
            ASSERT_EQ(0, queue->Start());
            if (pacing == HeadlessOutputQueue::Pacing::Stepped)
            {
                ASSERT_TRUE(headless.PlayNext());
            }
            // At least 2, as in real time the buffer keeps going round until the owner stops the
            // queue.
            EXPECT_TRUE(kltest::WaitUntil([&] { return back >= 2; }));
            ASSERT_EQ(0, queue->Stop(true));
        }
    }
}

// What the queues play goes to the recording file as it plays, in the
// format of the first queue that played; another format is left out, and
// an empty path ends the recording.
TEST(HeadlessOutputQueueRecordingTest, RecordsWhatTheFirstFormatPlays)
{
    const std::string path = std::string(std::getenv("HOME")) + "/output-queue-recording.wav";
    std::string error;
    ASSERT_TRUE(HeadlessOutputQueue::RecordPlayed(path, &error)) << error;
    EXPECT_FALSE(HeadlessOutputQueue::RecordPlayed("/nonexistent-folder/x.wav", &error));
    EXPECT_FALSE(error.empty());
    // Set again after the refused path, so the rest does not depend on what that call did to the
    // first recording.
    ASSERT_TRUE(HeadlessOutputQueue::RecordPlayed(path, &error)) << error;

    HeadlessOutputQueue::SetDefaultPacing(HeadlessOutputQueue::Pacing::Stepped);
    int status = 0;
    auto stereo = OutputQueue::Create(
        {48000, 2, 16}, [](OutputQueue::Buffer*) {}, status);
    auto mono = OutputQueue::Create(
        {16000, 1, 16}, [](OutputQueue::Buffer*) {}, status);
    HeadlessOutputQueue::SetDefaultPacing(HeadlessOutputQueue::Pacing::RealTime);
    // Samples are 16-bit, hence two bytes each. A failed ASSERT leaves just this lambda, and the
    // test goes on. The second stereo call starts a queue that is already running, which must also
    // return 0.
    const auto play = [](OutputQueue& queue, std::vector<std::int16_t> samples)
    {
        OutputQueue::Buffer* buffer = nullptr;
        ASSERT_EQ(0, queue.AllocateBuffer(static_cast<std::uint32_t>(2 * samples.size()), buffer));
        std::memcpy(buffer->data.data(), samples.data(), 2 * samples.size());
        buffer->byteSize = static_cast<std::uint32_t>(2 * samples.size());
        ASSERT_EQ(0, queue.Enqueue(buffer));
        ASSERT_EQ(0, queue.Start());
        ASSERT_TRUE(dynamic_cast<HeadlessOutputQueue&>(queue).PlayNext());
    };
    // The order matters: the stereo queue plays first and so sets the file's format.
    play(*stereo, {16384, -16384, 8192, -8192});
    play(*mono, {1000, 2000, 3000});
    play(*stereo, {0, 32767});

    // Read while the recording is still on, so the file must already be a complete WAV file.
    const auto recorded = klplatform::ReadWavFile(path, &error);
    ASSERT_TRUE(recorded) << error;
    EXPECT_EQ(48000u, recorded->sampleRate);
    EXPECT_EQ(2u, recorded->channels);
    // Four and two stereo samples; the three mono ones are left out.
    ASSERT_EQ(6u, recorded->samples.size());
    EXPECT_NEAR(0.5F, recorded->samples[0], 1e-4);
    EXPECT_NEAR(-0.25F, recorded->samples[3], 1e-4);
    // 32767 / 32768 is just under 1, hence the wider tolerance.
    EXPECT_NEAR(1.0F, recorded->samples[5], 1e-3);

    // The recording is shared by all queues, so ending it also keeps later tests out of the file.
    ASSERT_TRUE(HeadlessOutputQueue::RecordPlayed(""));
    play(*stereo, {100, 100});
    const auto after = klplatform::ReadWavFile(path, &error);
    ASSERT_TRUE(after) << error;
    EXPECT_EQ(6u, after->samples.size());
}

}  // namespace
