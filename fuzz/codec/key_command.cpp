// Key commands from a partner: a flag byte (bit 1: the commands come from a
// recording, which is refused) and a sequence of commands in wire form,
// dispatched to a keyboard that injects into a recorder. Refused commands
// must post nothing; everything else must keep transactions balanced.
#include <cstdint>
#include <deque>
#include <memory>

#include "codec/keyboard/KeyCommandBridge.h"
#include "codec/keyboard/UnicodeKeyMap.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "platform/keyboard/KeyEventPoster.h"

namespace
{
class FuzzKeyAccess : public klshared::KeyCommandAccess
{
public:
    bool AllowsKeyInjection(const klshared::KeyCommandOrigin& origin) const override
    {
        return !origin.fromPlayback;
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    // Builds run in line, so a keyboard that asks for its map is ready after
    // its first character or key.
    static const bool runnerSet = []
    {
        klshared::UnicodeKeyMapFactory::Instance().SetRunner(
            [](klshared::UnicodeKeyMapFactory::Job job) { job(); });
        return true;
    }();
    (void)runnerSet;
    klfuzz::FuzzInput input(data, size);
    const std::uint8_t flags = input.TakeByte();
    const std::vector<std::uint8_t> bytes = input.TakeRest();

    auto recorder = std::make_shared<klplatform::KeyEventRecorder>();
    auto bridge =
        klshared::KeyCommandBridge::Create({}, std::make_shared<FuzzKeyAccess>(), recorder);
    const klshared::KeyCommandOrigin origin{klhelper::ParticipantIdentifier(1), (flags & 2) != 0};
    std::size_t at = 0;
    while (at < bytes.size())
    {
        klhelper::BCommand command;
        const std::int32_t used =
            command.Parse(bytes.data() + at, static_cast<std::int32_t>(bytes.size() - at));
        if (used <= 0)
        {
            break;
        }
        at += static_cast<std::size_t>(used);
        bridge->ProcessKeyCommand(command, origin);
    }
    if ((flags & 2) != 0)
    {
        klfuzz::Require(recorder->GetEntries().empty());
    }
    klfuzz::Require(recorder->CountLiveSources() == 0);
    return 0;
}
