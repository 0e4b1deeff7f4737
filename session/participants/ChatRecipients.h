#pragma once

#include <algorithm>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"

namespace klshared
{

// The addressees of one chat message of a session: a kind and the
// participants it names, in the order added, each once.
//
// Kinds: 0 none chosen (the message goes to everybody), 1 all
// participants, 2 all organizers, 3 one participant (a private message).
// A value, copied freely; no lock (one thread at a time).
class ChatRecipients
{
public:
    static constexpr int kNone = 0;
    static constexpr int kAllParticipants = 1;
    static constexpr int kAllOrganizers = 2;
    static constexpr int kOneParticipant = 3;

    explicit ChatRecipients(int kind = kNone) : m_kind(kind) {}

    // False, and nothing changes, when the participant is named already.
    bool Add(const klhelper::ParticipantIdentifier& participant)
    {
        if (Contains(participant))
        {
            return false;
        }
        m_recipients.push_back(participant);
        return true;
    }
    std::vector<klhelper::ParticipantIdentifier> GetRecipients() const { return m_recipients; }
    int GetKind() const { return m_kind; }
    std::size_t Count() const { return m_recipients.size(); }
    bool Contains(const klhelper::ParticipantIdentifier& participant) const
    {
        return std::find(m_recipients.begin(), m_recipients.end(), participant) !=
               m_recipients.end();
    }

private:
    int m_kind;
    std::vector<klhelper::ParticipantIdentifier> m_recipients;
};

}  // namespace klshared
