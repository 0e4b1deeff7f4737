// The access records partners send each other: a session command (type 23)
// or a remote-support command (type 58) parsed from the input and read with
// both helpers into a custom and a preset record. Whatever a record became,
// writing it and reading it back gives the same values with the sharing and
// printing pairs exchanged twice, that is unchanged.
#include <cstdint>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "participants/AccessControlCommandHelpers.h"

namespace
{
using klclientbase::KLCommandAccessControlHelper;
using klclientbase::RCAccessControl;
using klclientbase::RSCommandAccessControlHelper;

// The record the partner's reading of `record` gives back to this side.
RCAccessControl Mirrored(const RCAccessControl& record)
{
    klhelper::BCommand there(23, 4, nullptr);
    KLCommandAccessControlHelper::ApplyAccessControlToKLCommand(record, there);
    RCAccessControl partner(3);
    KLCommandAccessControlHelper::ApplyAccessControlFromKLCommand(partner, there);
    klhelper::BCommand back(23, 4, nullptr);
    KLCommandAccessControlHelper::ApplyAccessControlToKLCommand(partner, back);
    RCAccessControl mirrored(3);
    KLCommandAccessControlHelper::ApplyAccessControlFromKLCommand(mirrored, back);
    return mirrored;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klhelper::BCommand command;
    command.Parse(data, static_cast<std::int32_t>(size));

    for (const int start : {3, 0})
    {
        RCAccessControl record(start);
        const int profile =
            command.GetCommandType() == RSCommandAccessControlHelper::kCommandType
                ? RSCommandAccessControlHelper::ApplyAccessControlFromRSCommand(record, command)
                : KLCommandAccessControlHelper::ApplyAccessControlFromKLCommand(record, command);
        if (profile != RCAccessControl::kUndefinedProfile)
        {
            klfuzz::Require(record.GetProfile() == profile);
        }
        if (record.GetProfile() == RCAccessControl::kCustomProfile)
        {
            klfuzz::Require(Mirrored(record) == RCAccessControl(record).Restrict(record));
        }
        // The stricter combination never loosens a value.
        const RCAccessControl restricted = record.Restrict(RCAccessControl(0));
        for (const auto what : RCAccessControl::TransferredSubjects())
        {
            klfuzz::Require(restricted.getAccess(what) == record.getAccess(what));
        }
    }
    return 0;
}
