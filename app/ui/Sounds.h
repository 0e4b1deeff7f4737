#pragma once

#include <optional>
#include <string>

// The product's sound events. Two numberings name them: the interface's
// sound type (1 incoming instant message, 2 call, 3 join-meeting request,
// 4 remote-control request) and the product sound type of the core's
// message boxes (1, 11, 8 and 9 for the same four). No state; sounds are
// played on the main thread.
namespace klui
{

// The sound resource of an interface sound type; nothing for another value.
std::optional<std::string> SoundNameFromSoundType(int soundType);
// The resource of a product sound type (1, 11, 8, 9); nothing for another
// value, so product type 2 plays nothing.
std::optional<std::string> SoundNameFromKLSoundType(int productSoundType);

// Plays the named sound resource; nothing without a name.
void PlaySoundNamed(const std::optional<std::string>& name);
void PlaySoundWithType(int soundType);
void PlaySoundWithKLSoundType(int productSoundType);

}  // namespace klui
