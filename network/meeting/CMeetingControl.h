#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"

namespace klasiolib
{

// The control of a meeting that this machine routes itself (its pseudo
// router's): whether the meeting still runs, the figures it reports when it
// ends and one statistics record per participant. The meeting network fills
// the figures and records as the meeting runs; until that network is part of
// the program they are what the router's owner gives it.
//
// Threads: any; guarded by a mutex.
class CMeetingControl
{
public:
    struct Figures
    {
        std::uint32_t firstCounter = 0;
        std::uint32_t secondCounter = 0;
        std::uint32_t lastValue = 0;
    };

    bool HasEnded() const;
    // The closing step for all participants: the meeting has ended.
    void CloseAllParticipants();

    Figures GetFigures() const;
    void SetFigures(const Figures& figures);
    // A participant's statistics record, in the form the master's report
    // carries it.
    void AddParticipantRecord(const klhelper::ByteArrayTuple& record);
    std::vector<klhelper::ByteArrayTuple> WriteParticipantRecords() const;

private:
    mutable std::mutex m_mutex;
    bool m_ended = false;
    Figures m_figures;
    std::vector<klhelper::ByteArrayTuple> m_participants;
};

}  // namespace klasiolib
