#pragma once

#include <cstdint>

#include "core/identity/ParticipantIdentifier.h"

// Values that stand where a boxed value is expected. No state; any thread.
namespace klui
{

struct ZeroSize
{
    double width = 0;
    double height = 0;
};

// The empty value of a collection: asked for a value it answers the zero
// one instead of failing, the size (0, 0), the number 0 and false.
struct SaneNull
{
    ZeroSize SizeValue() const { return {}; }
    float FloatValue() const { return 0.0f; }
    bool BoolValue() const { return false; }
};

// Participant identifiers as the numbers that collections keep: the
// identifier's signed 64-bit value and back, unchanged.
inline std::int64_t NumberWithParticipantIdentifier(const klhelper::ParticipantIdentifier& id)
{
    return id.ToInt64();
}
inline klhelper::ParticipantIdentifier ParticipantIdentifierValue(std::int64_t number)
{
    return klhelper::ParticipantIdentifier(number);
}

}  // namespace klui
