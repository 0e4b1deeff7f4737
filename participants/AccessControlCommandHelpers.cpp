#include "participants/AccessControlCommandHelpers.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"

namespace klclientbase
{
namespace
{
constexpr std::uint8_t kProfileParameter = 0;

using W = RCAccessControl::WhatAccess;

// Both commands use this table; each helper keeps its own copy so that the
// two may part later without touching the other.
RCAccessControl::ParameterTable CommandParameterTable()
{
    return {{W::FileTransfer, 1},
            {W::RemoteControl, 2},
            {W::AllowDisableRemoteInput, 3},
            {W::SwitchSides, 4},
            {W::ControlRemoteKL, 5},
            {W::AllowVPN, 6},
            {W::AllowPartnerViewDesktop, 7},
            {W::ShareMyFiles, 8},
            {W::ShareFilesWithMe, 9},
            {W::PrintOnMyPrinters, 10},
            {W::PrintOnRemotePrinters, 11}};
}

const RCAccessControl::ParameterTable kKLTable = CommandParameterTable();
const RCAccessControl::ParameterTable kRSTable = CommandParameterTable();

bool HasType(const klhelper::BCommand& command, std::uint8_t type, const wchar_t* refusal)
{
    if (command.GetCommandType() == type)
    {
        return true;
    }
    klhelper::Log(refusal, klhelper::LogLevelError);
    return false;
}

constexpr wchar_t kNotKLRead[] =
    L"KLCommandAccessControlHelper::ApplyAccessControlFromKLCommand: cmd is no "
    L"KLCmdSendAccessControl";
constexpr wchar_t kNotKLWrite[] =
    L"KLCommandAccessControlHelper::ApplyAccessControlToKLCommand: cmd is no "
    L"KLCmdSendAccessControl";
constexpr wchar_t kNotRSRead[] =
    L"RSCommandAccessControlHelper::ApplyAccessControlFromRSCommand: cmd is no "
    L"RSCmdSendAccessControls";
constexpr wchar_t kNotRSWrite[] =
    L"RSCommandAccessControlHelper::ApplyAccessControlToRSCommand: cmd is no "
    L"RSCmdSendAccessControls";
}  // namespace

RCAccessControl::AccessControlType KLCommandAccessControlHelper::ApplyAccessControlFromKLCommand(
    RCAccessControl& record, const klhelper::BCommand& command)
{
    if (!HasType(command, kCommandType, kNotKLRead))
    {
        return RCAccessControl::kUndefinedProfile;
    }
    return record.ReadFromBCommand(command, kKLTable, kProfileParameter);
}

void KLCommandAccessControlHelper::ApplyAccessControlToKLCommand(const RCAccessControl& record,
                                                                 klhelper::BCommand& command)
{
    if (HasType(command, kCommandType, kNotKLWrite))
    {
        record.WriteToBCommand(command, kKLTable, kProfileParameter);
    }
}

RCAccessControl::AccessControlType RSCommandAccessControlHelper::ApplyAccessControlFromRSCommand(
    RCAccessControl& record, const klhelper::BCommand& command)
{
    if (!HasType(command, kCommandType, kNotRSRead))
    {
        return RCAccessControl::kUndefinedProfile;
    }
    return record.ReadFromBCommand(command, kRSTable, kProfileParameter);
}

void RSCommandAccessControlHelper::ApplyAccessControlToRSCommand(const RCAccessControl& record,
                                                                 klhelper::BCommand& command)
{
    if (HasType(command, kCommandType, kNotRSWrite))
    {
        record.WriteToBCommand(command, kRSTable, kProfileParameter);
    }
}

}  // namespace klclientbase
