// Partner commands handed to a running session recording: a sequence of
// commands in wire form, each preceded by one control byte (0-3 through
// RecordCommand, 4 through the screen side's socket, 5 a key frame, 6 a
// pause or resume), then the stop. Nothing may crash or read past a
// parameter, and the stop must leave the recorder stopped with its file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "gui/server/recording/CSessionRecorder.h"
#include "tests/support/gui/RecorderFakes.h"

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
    const auto session = std::make_shared<kltest::FakeRecordedSession>();
    session->keepSent = false;
    session->partnerName = L"partner";
    session->own = klhelper::ParticipantIdentifier(1);
    session->partner = klhelper::ParticipantIdentifier(2);
    session->participants = {{klhelper::ParticipantIdentifier(1), L"own", 0xF, true},
                             {klhelper::ParticipantIdentifier(2), L"partner", 0x3, true}};
    const auto recorder = kltest::TestRecorder::Create(environment);
    recorder->SetServerClientBase(session);
    recorder->SetParticipantRecording(klhelper::ParticipantIdentifier(2), true);
    recorder->StartRecording(klgui::CSessionRecorder::StoreWithDialog, L"");
    recorder->IsKeyFrameDue();
    recorder->KeyFrameReady();

    std::size_t at = 0;
    while (at < size)
    {
        const std::uint8_t control = data[at++] % 7;
        tick += 37;
        if (control == 5)
        {
            tick += 10001;
            if (recorder->IsKeyFrameDue())
            {
                recorder->KeyFrameReady();
                klhelper::BCommand full(25);
                recorder->Send(full, 0, 0, {}, 0);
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
        if (control == 4)
        {
            command.SetCommandType(command.GetCommandType() % 2 == 0 ? 2 : 25);
            recorder->Send(command, 0, 0, {}, 0);
        }
        else
        {
            recorder->RecordCommand(command);
        }
    }
    const bool wasRecording = recorder->IsRecording() || recorder->IsPaused();
    recorder->StopRecording();
    klfuzz::Require(recorder->IsStopping());
    klfuzz::Require(!wasRecording || !stored.empty());
    if (!stored.empty())
    {
        unlink(klhelper::WStringToUtf8(stored).c_str());
    }
    return 0;
}
