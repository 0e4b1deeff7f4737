// The partner's commands as the desktop stand-in's input gate takes them: a
// sequence of commands in wire form, access records and input among them,
// against a local record that allows everything and one that denies remote
// control. The session's record never allows more than the local one, and
// input passes only while remote control is allowed.
#include <cstdint>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "ipc/desktop/input/PartnerInputGate.h"

namespace
{
using klclientbase::RCAccessControl;

RCAccessControl GateLocalViewOnly()
{
    RCAccessControl record(RCAccessControl::kCustomProfile);
    record.SetRemoteControl(klclientbase::AccessDenied);
    return record;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    for (const RCAccessControl& local : {RCAccessControl(0), GateLocalViewOnly()})
    {
        klshared::PartnerInputGate gate(local);
        klfuzz::ForEachCommandRecord(
            data, size, 256,
            [&](const klhelper::BCommand& command)
            {
                gate.TakePartnerRecord(command);
                const RCAccessControl session = gate.GetSessionRecord();
                for (const auto what : RCAccessControl::TransferredSubjects())
                {
                    klfuzz::Require(session.getAccess(what) >= local.getAccess(what));
                }
                klfuzz::Require(gate.AllowsInput() ==
                                (session.GetRemoteControl() == klclientbase::AccessAllowed));
                klfuzz::Require(!gate.AllowsInput() || local.GetRemoteControl() == 0);
            });
    }
    return 0;
}
