#pragma once

#include <cstdint>
#include <vector>

#include "core/wire/BCommand.h"
#include "session/media/SessionMedia.h"

namespace kltest
{

// A session's receiver of the partner's computer sound that records what
// reached it: the commands (74 init, 73 data) in order, and whether the user
// switched it on.
class RecordingRemoteAudioReceiver : public klmultimedia::IRemoteAudioReceiver
{
public:
    void HandleInitCommand(const klhelper::BCommand&) override { calls.push_back(74); }
    void HandleAudioData(const klhelper::BCommand&) override { calls.push_back(73); }
    void Enable() override { enabled = true; }
    void Disable() override { enabled = false; }
    bool IsEnabled() const override { return enabled; }

    std::vector<std::uint8_t> calls;
    bool enabled = false;
};

}  // namespace kltest
