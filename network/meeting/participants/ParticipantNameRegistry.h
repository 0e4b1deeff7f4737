#pragma once

#include <map>
#include <mutex>
#include <string>

#include "core/identity/ParticipantIdentifier.h"

namespace klhelper
{
class BCommand;
}

namespace klnetwork
{

// Keeps the display names of a meeting's participants apart on the manager
// that administers the meeting: before a participant record (participant-
// manager sub-type 252) is applied and distributed, its name is numbered
// (" (1)", " (2)", ...) until no other participant shows it and no other
// record being applied at the same moment reserved it. Names are at most 50
// characters, suffix included.
//
// Threads: any; the registry's own mutex guards the reservations. The
// caller holds the participant manager's lock (or none) while calling, never
// the other way round.
class ParticipantNameRegistry
{
public:
    static constexpr std::size_t kMaximumNameLength = 50;
    // The fields of the participant record (sub-type 252 of the participant
    // managers' command) that the registry reads and writes.
    static constexpr std::uint8_t kParamParticipant = 120;
    static constexpr std::uint8_t kParamName = 124;

    // The display names of the manager's participants.
    using NameMap = std::map<klhelper::ParticipantIdentifier, std::wstring>;

    // Makes parameter 124 of `record` unique among `names` and the
    // reservations, reserves it for the record's participant (parameter
    // 120) and returns it. An empty name stays empty and reserves nothing;
    // a name that is unique as it came is not written back.
    std::wstring MakeNameUnique(klhelper::BCommand& record, const NameMap& names);
    // Ends the participant's reservation, once its record was applied.
    void ReleaseName(const klhelper::ParticipantIdentifier& participant);

    // No participant but `participant` shows or reserved exactly `name`.
    bool IsNameFree(const klhelper::ParticipantIdentifier& participant, const std::wstring& name,
                    const NameMap& names);
    // "Alice" → "Alice (1)", "Alice (1)" → "Alice (2)", "Alice (x)" →
    // "Alice (x) (1)", cut so that the whole stays within 50 characters.
    static std::wstring NextNumberedName(const std::wstring& name);

private:
    std::mutex m_mutex;
    NameMap m_reserved;
};

}  // namespace klnetwork
