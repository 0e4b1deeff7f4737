/*
 * Keeps one shared atomic level per participant: a measuring port writes the cell as frames pass
 * through it, and Snapshot copies the current values out. The port holds the cell itself, so
 * measuring takes no lock and no map lookup.
 */
#include "media/voip/receiver/SpeakerLevels.h"

#include <cstdlib>
#include <utility>

#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"

namespace klmultimedia
{

SpeakerLevels::Cell SpeakerLevels::Add(const klhelper::ParticipantIdentifier& participant)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Cell& cell = m_cells[participant];
    if (!cell)
    {
        // A repeated Add returns the existing cell, so ports made for the same participant share
        // one level.
        cell = std::make_shared<std::atomic<int>>(0);
    }
    return cell;
}

void SpeakerLevels::Remove(const klhelper::ParticipantIdentifier& participant)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A port that still holds the cell can keep writing to it; the value just no longer shows up
    // in Snapshot.
    m_cells.erase(participant);
}

std::map<klhelper::ParticipantIdentifier, int> SpeakerLevels::Snapshot() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::map<klhelper::ParticipantIdentifier, int> levels;
    for (const auto& [participant, cell] : m_cells)
    {
        levels.emplace(participant, cell->load());
    }
    return levels;
}

MultimediaPipeline::PipeInputPortPtr SpeakerLevels::MeasuringPort(
    Cell cell, MultimediaPipeline::PipeInputPortPtr next)
{
    return std::make_shared<MultimediaPipeline::PipeInputPort>(
        [cell = std::move(cell), next = std::move(next)](const MultimediaPipeline::DataPtr& unit)
        {
            if (const auto* frame = dynamic_cast<const AudioFrameMonoPCMInt16*>(unit.get()))
            {
                cell->store(PeakPercent(frame->GetSamples(),
                                        static_cast<std::size_t>(frame->GetSampleCount())));
            }
            next->Push(unit);
        });
}

int SpeakerLevels::PeakPercent(const std::int16_t* samples, std::size_t count)
{
    int peak = 0;
    for (std::size_t index = 0; samples && index < count; ++index)
    {
        // Widened to int first, because the absolute value of -32768 does not fit 16 bits. A null
        // buffer skips the loop and yields 0.
        peak = std::max(peak, std::abs(static_cast<int>(samples[index])));
    }
    // -32768 counts as full scale too.
    return std::min(100, (peak * 100 + 16383) / 32767);
}

}  // namespace klmultimedia
