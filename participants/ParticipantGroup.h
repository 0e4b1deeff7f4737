#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"

namespace klclientbase
{

// A list of distinct participants in the order they were added, with a kind
// (0 a plain list; a chat's recipients use 1 everyone, 2 the organizers, 3
// one participant). A plain value.
class ParticipantGroup
{
public:
    explicit ParticipantGroup(std::int32_t kind = 0) : m_kind(kind) {}

    // False, and nothing added, when the participant is already listed.
    bool Add(const klhelper::ParticipantIdentifier& identifier)
    {
        if (Contains(identifier))
        {
            return false;
        }
        m_identifiers.push_back(identifier);
        return true;
    }
    bool Contains(const klhelper::ParticipantIdentifier& identifier) const
    {
        return std::find(m_identifiers.begin(), m_identifiers.end(), identifier) !=
               m_identifiers.end();
    }
    std::int32_t GetKind() const { return m_kind; }
    std::uint32_t GetCount() const { return static_cast<std::uint32_t>(m_identifiers.size()); }
    const std::vector<klhelper::ParticipantIdentifier>& GetIdentifiers() const
    {
        return m_identifiers;
    }

private:
    std::vector<klhelper::ParticipantIdentifier> m_identifiers;
    std::int32_t m_kind;
};

}  // namespace klclientbase
