// What an incoming session's recorder takes from outside: the screen side's
// display parameters, screen updates and cache commands (decoded into the
// recorder's copy of the screen and re-encoded at key frames) and the
// service's images of the screen. A sequence of commands in wire form, each
// preceded by one control byte (0-3 through RecordCommand, 4 as the
// service's screen image while not recording, 5 a key frame when one can
// be made, 6 a pause or resume), then the stop. Nothing may crash or read
// past a buffer, and the stop must leave the recorder stopped.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "gui/server/recording/CServerSessionRecorder.h"
#include "tests/support/gui/RecorderFakes.h"

namespace
{

constexpr std::uint32_t kMaxSide = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    if (*klfuzz::PrivateRunFolder() == '\0')
    {
        return 0;
    }
    std::uint64_t tick = 1000000;
    std::wstring stored;
    const klgui::RecorderEnvironment environment =
        kltest::InlineRecorderEnvironment(tick, stored, klfuzz::PrivateRunFolder());
    // The screen is as large as the last complete display parameters said,
    // kept small so that a run stays fast.
    const auto session = std::make_shared<kltest::FakeRecordedSession>();
    session->keepSent = false;
    session->mode = 1;
    session->partnerName = L"partner";
    session->own = klhelper::ParticipantIdentifier(1);
    session->partner = klhelper::ParticipantIdentifier(2);
    session->hasParticipantManager = false;
    const auto recorder = klgui::CServerSessionRecorder::Create(environment);
    recorder->Attach(session);
    recorder->StartRecording(klgui::CSessionRecorder::StoreWithDialog, L"");

    std::size_t at = 0;
    while (at < size)
    {
        const std::uint8_t control = data[at++] % 7;
        tick += 37;
        if (control == 5)
        {
            tick += 10001;
            const bool can = recorder->CanCreateKeyFrame();
            if (recorder->IsKeyFrameDue() && can)
            {
                recorder->CreateKeyFrame();
            }
            continue;
        }
        if (control == 6)
        {
            kltest::TogglePause(*recorder);
            continue;
        }
        klhelper::BCommand command;
        const std::int32_t used = command.Parse(data + at, static_cast<std::int32_t>(size - at));
        if (used <= 0)
        {
            break;
        }
        at += static_cast<std::size_t>(used);
        // Screens beyond a small size only slow the run down.
        for (const std::uint8_t number : {0, 1, 3, 4})
        {
            if (command.GetParamUInt(number).second > kMaxSide)
            {
                command.AddParamUInt(number, kMaxSide);
            }
        }
        if (control == 4)
        {
            recorder->SetScreenImage(command);
            continue;
        }
        if (command.GetCommandType() == 1)
        {
            const auto width = command.GetParamUInt(0);
            const auto height = command.GetParamUInt(1);
            const auto depth = command.GetParamUInt(2);
            if (width.first != 0 && height.first != 0 && depth.first != 0)
            {
                session->screen = {width.second, height.second, depth.second};
            }
        }
        recorder->RecordCommand(command);
    }
    const bool wasRecording = recorder->IsRecording() || recorder->IsPaused();
    recorder->StopRecording();
    klfuzz::Require(recorder->IsStopping());
    klfuzz::Require(!wasRecording || !stored.empty());
    if (!stored.empty())
    {
        unlink(klhelper::WStringToUtf8(stored).c_str());
    }
    recorder->OnSessionEnded();
    return 0;
}
