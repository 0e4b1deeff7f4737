// The readers of what server and partner commands carry: the instant-support
// record of a contact-list command, a server message's button record, a
// participant identifier, a stored SRP password record and session
// identifiers typed by users or sent by the server. Where a writer exists,
// what was read must read the same from what the writer makes of it.
//
// Input: the reader (one byte), then its bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "core/errors/CException.h"
#include "core/identity/ParticipantIdentifier.h"
#include "core/identity/SessionIdentifier.h"
#include "core/master/InstantSupportData.h"
#include "core/master/MessageAction.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "settings/records/SRPPasswordHelper.h"

namespace
{

using klfuzz::Require;
using klhelper::ByteArrayTuple;

void ReadInstantSupportRecord(const std::vector<std::uint8_t>& bytes)
{
    klhelper::BCommand command;
    if (command.Parse(bytes.data(), static_cast<std::int32_t>(bytes.size())) > 0)
    {
        klhelper::InstantSupportData::FromBCommand(command).IsExpired();
    }
}

void ReadParticipant(const ByteArrayTuple& bytes)
{
    const klhelper::ParticipantIdentifier participant =
        klhelper::DeserializeParticipantIdentifier(bytes);
    if (bytes.Length() == 8)
    {
        Require(klhelper::SerializeParticipantIdentifier(participant).ContentEquals(bytes));
    }
}

void ReadPasswordRecord(const ByteArrayTuple& bytes)
{
    klshared::SRPPasswordData data;
    try
    {
        data = klshared::CSRPPasswordHelper::DeserializePasswordData(bytes);
    }
    catch (const klhelper::CException&)
    {
        return;
    }
    if (data.verifier.Empty() || data.salt.Empty())
    {
        return;  // the writer refuses these
    }
    Require(klshared::CSRPPasswordHelper::SerializePasswordData(data).ContentEquals(bytes));
}

void ReadSessionIdentifiers(const std::wstring& text)
{
    const klhelper::SupportSessionIdentifier support(text);
    if (!support.IsSpecial())
    {
        Require(klhelper::SupportSessionIdentifier(support.ToString()).GetNumber() ==
                support.GetNumber());
        Require(klhelper::SupportSessionIdentifier(support.ToCompactString()).GetNumber() ==
                support.GetNumber());
    }
    const klhelper::MeetingIdentifier meeting(text);
    if (!meeting.IsSpecial())
    {
        Require(klhelper::MeetingIdentifier(meeting.ToString()).GetNumber() == meeting.GetNumber());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::FuzzInput input(data, size);
    const std::uint8_t reader = input.TakeByte();
    const std::vector<std::uint8_t> bytes = input.TakeRest();
    switch (reader % 5)
    {
        case 0:
            ReadInstantSupportRecord(bytes);
            break;
        case 1:
            klhelper::ParseMessageAction(klfuzz::ToTuple(bytes));
            break;
        case 2:
            ReadParticipant(klfuzz::ToTuple(bytes));
            break;
        case 3:
            ReadPasswordRecord(klfuzz::ToTuple(bytes));
            break;
        default:
            ReadSessionIdentifiers(klfuzz::BytesToWide(bytes.data(), bytes.size()));
            break;
    }
    return 0;
}
