#pragma once

#include "media/audio/hub/CAudioOSX.h"
#include "media/audio/hub/IAudioPlaybackInstance.h"
#include "media/voip/AudioFormat.h"

namespace klmultimedia
{

// An output queue that pulls mixed 16-bit PCM from its hub through five
// circulating buffers and posts the output level it meters after each
// buffer to the default notification centre (the output-level notification
// of the audio widgets). Its hub creates and owns it; the base starts and
// stops it on the main thread.
//
// Threads: the output callback and the level notification run on the
// queue's thread, under the queue lock (so the hub's GetAudioData is called
// with it held); observers of the notification move their work elsewhere.
class CAudioBuffer : public CAudioOSX
{
public:
    static constexpr int kQueueBuffers = 5;

    CAudioBuffer(IAudioPlaybackInstance* hub, AudioDeviceIdentifier device,
                 const AudioDeviceFormat& format, std::uint32_t bufferBytes,
                 MainThread mainThread = MainLoopThread());
    ~CAudioBuffer() override;

    // From now on the buffers are filled without the hub (silence). A hub
    // that lets go of its output calls it first: a start or stop posted to
    // the main thread may keep the output, and its queue, running a little
    // longer than the hub lives.
    void DetachHub();

    // The queue, while one exists (tests step a headless one).
    klplatform::OutputQueue* GetQueue() const { return m_queue.get(); }

protected:
    void LevelChanged(float averagePower) override;
    void StartAudioQueue() override;

private:
    void Process(klplatform::OutputQueue::Buffer* buffer);

    IAudioPlaybackInstance* m_hub;
};

}  // namespace klmultimedia
