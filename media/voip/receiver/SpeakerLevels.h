#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "core/identity/ParticipantIdentifier.h"
#include "media/pipeline/stages/PipeInputPort.h"

namespace klmultimedia
{

// How loud each partner's voice reaches the mixer: the peak of its latest
// decoded frame, in percent of full scale, one cell per partner. The
// channel's chain writes its cell on the pool's thread, anyone reads.
//
// Any thread: a mutex guards the cells' list; the cells are atomic.
class SpeakerLevels
{
public:
    using Cell = std::shared_ptr<std::atomic<int>>;

    // The partner's cell, made at 0 when missing.
    Cell Add(const klhelper::ParticipantIdentifier& participant);
    void Remove(const klhelper::ParticipantIdentifier& participant);
    std::map<klhelper::ParticipantIdentifier, int> Snapshot() const;

    // A port that writes the level of each PCM frame into `cell`, then hands
    // the unit on to `next`; other units pass unmeasured.
    static MultimediaPipeline::PipeInputPortPtr MeasuringPort(
        Cell cell, MultimediaPipeline::PipeInputPortPtr next);
    // The peak of 16-bit samples in percent of full scale (0 to 100).
    static int PeakPercent(const std::int16_t* samples, std::size_t count);

private:
    mutable std::mutex m_mutex;
    std::map<klhelper::ParticipantIdentifier, Cell> m_cells;
};

}  // namespace klmultimedia
