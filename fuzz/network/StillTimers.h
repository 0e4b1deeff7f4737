#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "network/securenetwork/channel/SecureChannelTimers.h"

namespace klfuzz
{

// Time for the secure channel that never moves: nothing times out while
// inputs run.
class StillTimers : public klencrypt::SecureChannelTimers
{
public:
    class NeverCall : public ScheduledCall
    {
    public:
        void Cancel() override {}
    };
    std::uint64_t NowMilliseconds() override { return 1000; }
    std::shared_ptr<ScheduledCall> Schedule(std::chrono::milliseconds, Call) override
    {
        return std::make_shared<NeverCall>();
    }
};

}  // namespace klfuzz
