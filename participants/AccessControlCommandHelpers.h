#pragma once

#include "settings/records/RCAccessControl.h"

namespace klhelper
{
class BCommand;
}

namespace klclientbase
{

// Move an access record into and out of the two commands in which partners
// tell each other their records: the session command type 23 and the
// remote-support command type 58. The profile travels in parameter 0, the
// eleven values in 1 to 11. The helpers look at the command type alone (the
// caller sets class and routing) and keep no state; any thread.
class KLCommandAccessControlHelper
{
public:
    static constexpr std::uint8_t kCommandType = 23;

    // ReadFromBCommand's profile; 9, record unchanged, for another type.
    static RCAccessControl::AccessControlType ApplyAccessControlFromKLCommand(
        RCAccessControl& record, const klhelper::BCommand& command);
    // Adds the record to a command of the right type; nothing otherwise.
    static void ApplyAccessControlToKLCommand(const RCAccessControl& record,
                                              klhelper::BCommand& command);
};

class RSCommandAccessControlHelper
{
public:
    static constexpr std::uint8_t kCommandType = 58;

    static RCAccessControl::AccessControlType ApplyAccessControlFromRSCommand(
        RCAccessControl& record, const klhelper::BCommand& command);
    static void ApplyAccessControlToRSCommand(const RCAccessControl& record,
                                              klhelper::BCommand& command);
};

}  // namespace klclientbase
