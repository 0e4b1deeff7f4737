#include "app/ui/Sounds.h"

#include "platform/application/desktop/DesktopRecorders.h"

namespace klui
{
namespace
{

struct SoundEntry
{
    int soundType;
    int productSoundType;
    const char* resource;
};

constexpr SoundEntry kSounds[] = {
    {1, 1, "Kolmarinth_IncomingInstantMessage"},
    {2, 11, "Kolmarinth_Call"},
    {3, 8, "Kolmarinth_JoinMeetingRequest"},
    {4, 9, "Kolmarinth_RemoteControlRequest"},
};

}  // namespace

std::optional<std::string> SoundNameFromSoundType(int soundType)
{
    for (const SoundEntry& entry : kSounds)
    {
        if (entry.soundType == soundType)
        {
            return std::string(entry.resource);
        }
    }
    return std::nullopt;
}

std::optional<std::string> SoundNameFromKLSoundType(int productSoundType)
{
    for (const SoundEntry& entry : kSounds)
    {
        if (entry.productSoundType == productSoundType)
        {
            return SoundNameFromSoundType(entry.soundType);
        }
    }
    // Type 0: no sound.
    return SoundNameFromSoundType(0);
}

void PlaySoundNamed(const std::optional<std::string>& name)
{
    if (name && !name->empty())
    {
        klplatform::SoundRecorder::Instance().Play(*name);
    }
}

void PlaySoundWithType(int soundType)
{
    PlaySoundNamed(SoundNameFromSoundType(soundType));
}

void PlaySoundWithKLSoundType(int productSoundType)
{
    PlaySoundNamed(SoundNameFromKLSoundType(productSoundType));
}

}  // namespace klui
