/*
 * Turns the audio units that pass the receiver's tap into occasional level events. The slot hands
 * each unit to OnData, which meters one counted frame in five and gives the result to PostLevel; a
 * sender status of 0 goes to PostLevel directly. PostLevel clears the frame count, so either path
 * starts a new interval.
 */
#include "media/voip/receiver/VoiceReceiverMonitor.h"

#include <utility>

#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "media/pipeline/units/ControlData.h"
#include "media/pipeline/units/Data.h"

namespace klmultimedia
{

std::shared_ptr<VoiceReceiverMonitor> VoiceReceiverMonitor::Create(
    std::shared_ptr<IMediaCallbackPoster> poster)
{
    // std::make_shared cannot reach the private constructor. GetDataSlot needs the shared
    // ownership set up here.
    return std::shared_ptr<VoiceReceiverMonitor>(new VoiceReceiverMonitor(std::move(poster)));
}

VoiceReceiverMonitor::VoiceReceiverMonitor(std::shared_ptr<IMediaCallbackPoster> poster)
    : m_poster(std::move(poster))
{
}

std::function<void(const MultimediaPipeline::DataPtr&)> VoiceReceiverMonitor::GetDataSlot()
{
    const std::weak_ptr<VoiceReceiverMonitor> weakSelf = shared_from_this();
    return [weakSelf](const MultimediaPipeline::DataPtr& unit)
    {
        // The locked pointer also keeps the monitor alive until OnData returns.
        if (const auto self = weakSelf.lock())
        {
            self->OnData(unit);
        }
    };
}

void VoiceReceiverMonitor::OnData(const MultimediaPipeline::DataPtr& unit)
{
    if (!unit)
    {
        return;
    }
    if (unit->GetKind() == MultimediaPipeline::DataKindMonoPCMFrame)
    {
        // Frames one to four return here unmetered; the fifth makes the count 5 and goes on.
        if (++m_frameCount < kFramesPerReport)
        {
            return;
        }
        const auto* frame = dynamic_cast<const AudioFrameMonoPCMInt16*>(unit.get());
        // Stays 0, and is still posted, when the frame has another type or no samples.
        float level = 0;
        if (frame && frame->GetSamples())
        {
            const std::int16_t* samples = frame->GetSamples();
            for (std::int32_t index = 0; index < frame->GetSampleCount(); ++index)
            {
                level = m_meter.AddSample(samples[index]);
            }
        }
        PostLevel(level);
        return;
    }
    if (unit->GetKind() == MultimediaPipeline::DataKindSenderStatus)
    {
        const auto* status =
            dynamic_cast<const MultimediaPipeline::ControlDataSenderStatus*>(unit.get());
        if (status && status->GetStatus() == 0)
        {
            PostLevel(0);
        }
    }
}

void VoiceReceiverMonitor::PostLevel(float level)
{
    if (m_poster)
    {
        CallbackDescriptor event;
        event.kind = CallbackDescriptor::KindRemoteAudioLevel;
        event.floatValue = level / kLevelScale;
        m_poster->PostCallback(event);
    }
    // Cleared even without a poster; otherwise every frame after the fifth would be metered.
    m_frameCount = 0;
}

}  // namespace klmultimedia
