// The confirmation question as it travels to the interface: a message-box
// command (type 17) parsed from the input and read into the question's
// record. Whatever the record became, writing it and reading it back gives
// the same record.
#include <cstdint>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "session/authentication/AskForConfirmationServer.h"

namespace
{
using klshared::AskForConfirmationConfig;

bool SameQuestion(const AskForConfirmationConfig& a, const AskForConfirmationConfig& b)
{
    return a.askAnyway == b.askAnyway && a.noAdmissionCheck == b.noAdmissionCheck &&
           a.partnerText == b.partnerText && a.partnerDisplayText == b.partnerDisplayText &&
           a.question == b.question && a.title == b.title && a.nearbySecret == b.nearbySecret &&
           a.firstCode == b.firstCode && a.rejectionCode == b.rejectionCode &&
           a.thirdCode == b.thirdCode;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klhelper::BCommand command;
    command.Parse(data, static_cast<std::int32_t>(size));
    const AskForConfirmationConfig question = AskForConfirmationConfig::FromCommand(command);
    const klhelper::BCommand written = question.ToCommand();
    klfuzz::Require(written.GetCommandType() == 17);
    const AskForConfirmationConfig back =
        AskForConfirmationConfig::FromCommand(klhelper::BCommand::FromBuffer(written.Serialize()));
    klfuzz::Require(SameQuestion(question, back));
    return 0;
}
