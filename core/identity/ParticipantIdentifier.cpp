#include "core/identity/ParticipantIdentifier.h"

#include <ostream>

#include "core/bytes/ValueSerialization.h"

namespace klhelper
{

ByteArrayTuple SerializeParticipantIdentifier(const ParticipantIdentifier& identifier)
{
    ByteArrayTuple tuple = ByteArrayTuple::Allocate(8);
    WriteLE64(tuple.Data(), static_cast<std::uint64_t>(identifier.ToInt64()));
    return tuple;
}

ParticipantIdentifier DeserializeParticipantIdentifier(const ByteArrayTuple& tuple)
{
    if (tuple.Length() != 8 || tuple.Data() == nullptr)
    {
        return InvalidParticipantIdentifier;
    }
    return ParticipantIdentifier(static_cast<std::int64_t>(ReadLE64(tuple.Data())));
}

std::wostream& operator<<(std::wostream& stream, const ParticipantIdentifier& identifier)
{
    return stream << L"[" << identifier.GetHigh() << L"," << identifier.GetLow() << L"]";
}

}  // namespace klhelper
