// The participant record command that peers announce participants with:
// any parsed command reads into a record without failing, and what the
// record writes reads back into the same values.
#include <cstdint>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "participants/CParticipant.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klhelper::BCommand command;
    command.Parse(data, static_cast<std::int32_t>(size));

    const klhelper::CParticipant read(command);
    klhelper::BCommand written(klhelper::CParticipant::kRecordCommandType);
    klfuzz::Require(read.WriteToCommand(written));
    const klhelper::CParticipant again(written);

    klfuzz::Require(again.GetParticipantIdentifier() == read.GetParticipantIdentifier());
    klfuzz::Require(again.GetRoles() == read.GetRoles());
    klfuzz::Require(again.GetAccountID() == read.GetAccountID());
    klfuzz::Require(again.IsVisible() == read.IsVisible());
    klfuzz::Require(again.GetParam104() == read.GetParam104());
    klfuzz::Require(again.GetParam104() <= 2);
    for (int streamType = 0; streamType < 27; ++streamType)
    {
        klfuzz::Require(again.GetCapabilityWord(streamType) == read.GetCapabilityWord(streamType));
    }
    klfuzz::Require(again.HasFeatureLevel(25) == read.HasFeatureLevel(25));
    klfuzz::Require(again.GetPictureBaseURL() == read.GetPictureBaseURL());
    klhelper::RolesToString(read.GetRoles(), true);
    return 0;
}
