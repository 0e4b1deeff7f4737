#include "network/sessions/datapath/WaitingScreenUpdates.h"

#include <algorithm>
#include <optional>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/session/ScreenUpdateParameters.h"

namespace klnetwork
{
namespace
{
namespace P = klshared::ScreenParam;

// Only run lengths, JPEG and a bitmap through its colour table paint all of
// their rectangle from their own data. Run lengths with XOR (1), rectangle
// copies (4), the palette passes (7, 8) and the tile arrays read what is on
// the screen or state that earlier commands left.

// A rectangle as the wire has it, right and bottom included.
struct PaintedArea
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    bool Covers(const PaintedArea& other) const
    {
        return left <= other.left && top <= other.top && right >= other.right &&
               bottom >= other.bottom;
    }
};

bool IsClass(const klhelper::BCommand& command, std::uint8_t type)
{
    const auto commandClass = command.GetParamUChar(klhelper::BCommand::kParamCommandClass);
    return command.GetCommandType() == type && commandClass.first != 0 &&
           commandClass.second == P::kCommandClass;
}

bool IsAcknowledgementRequest(const klhelper::BCommand& update)
{
    return update.GetParamUInt(P::kAckRequest).second != 0;
}

// The rectangle of an update that paints all of it from its own data alone,
// none for any other.
std::optional<PaintedArea> SelfContainedArea(const klhelper::BCommand& update)
{
    if (IsAcknowledgementRequest(update) || update.HasParam(P::kCachedKey) ||
        update.HasParam(P::kJpegHeader) || update.HasParam(P::kJpegHeaderKey))
    {
        return std::nullopt;
    }
    const auto encoding = update.GetParamUChar(P::kEncoding);
    const bool ownData =
        encoding.first != 0 &&
        (encoding.second == P::kRunLengths || encoding.second == P::kJpeg ||
         (encoding.second == P::kPaletteBitmap && update.HasParam(P::kColourTable)));
    const klhelper::ByteArrayTuple rect = update.GetParam(P::kRect);
    if (!ownData || rect.Length() != 16 || update.GetParam(P::kData).Empty())
    {
        return std::nullopt;
    }
    PaintedArea area;
    area.left = static_cast<std::int32_t>(klhelper::ReadLE32(rect.Data()));
    area.top = static_cast<std::int32_t>(klhelper::ReadLE32(rect.Data() + 4));
    area.right = static_cast<std::int32_t>(klhelper::ReadLE32(rect.Data() + 8));
    area.bottom = static_cast<std::int32_t>(klhelper::ReadLE32(rect.Data() + 12));
    if (area.right < area.left || area.bottom < area.top)
    {
        return std::nullopt;
    }
    return area;
}

}  // namespace

bool WaitingScreenUpdates::IsScreenUpdate(const klhelper::BCommand& command)
{
    return IsClass(command, P::kScreenUpdateType);
}

void WaitingScreenUpdates::NoteEntering(const klhelper::BCommand& command)
{
    if (!IsClass(command, P::kCacheCommandType))
    {
        return;
    }
    const auto version = command.GetParamUInt(P::kCachingVersion);
    if (version.first != 0 && static_cast<std::int32_t>(version.second) > 0)
    {
        m_cachingSwitchedOn = true;
    }
    const auto minEntrySize = command.GetParamUInt(P::kMinEntrySize);
    if (minEntrySize.first != 0)
    {
        m_smallestMinEntrySize = std::min(m_smallestMinEntrySize, minEntrySize.second);
    }
}

bool WaitingScreenUpdates::MayBeCachedByPartner(const klhelper::BCommand& update) const
{
    // A partner's screen made since the last cache command starts again
    // at the initial minimum, hence the smallest of all.
    return m_cachingSwitchedOn && !update.HasParam(P::kDoNotCache) &&
           update.GetParam(P::kData).Length() >=
               std::min(m_smallestMinEntrySize, P::kInitialMinEntrySize);
}

std::uint64_t WaitingScreenUpdates::Add(std::uint8_t flags, klhelper::BCommand update)
{
    std::deque<klhelper::BCommand>& waiting = m_waiting[flags];
    std::uint64_t replaced = 0;
    const std::optional<PaintedArea> area = SelfContainedArea(update);
    if (area && !update.HasParam(P::kNoRedraw))
    {
        for (auto position = waiting.end(); position != waiting.begin();)
        {
            --position;
            if (IsAcknowledgementRequest(*position))
            {
                continue;
            }
            const std::optional<PaintedArea> older = SelfContainedArea(*position);
            if (!older)
            {
                break;
            }
            if (area->Covers(*older) && !MayBeCachedByPartner(*position))
            {
                position = waiting.erase(position);
                ++replaced;
            }
        }
    }
    waiting.push_back(std::move(update));
    return replaced;
}

bool WaitingScreenUpdates::IsEmpty(std::uint8_t flags) const
{
    const auto found = m_waiting.find(flags);
    return found == m_waiting.end() || found->second.empty();
}

std::deque<klhelper::BCommand> WaitingScreenUpdates::Take(std::uint8_t flags)
{
    std::deque<klhelper::BCommand> taken;
    const auto found = m_waiting.find(flags);
    if (found != m_waiting.end())
    {
        taken.swap(found->second);
    }
    return taken;
}

}  // namespace klnetwork
