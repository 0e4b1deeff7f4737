// The contact-list server's answers about scheduled meetings (class 3, types
// 64 list, 65 created, 66 changed or deleted, 162 second list) as the IPC
// handler delivers them to the process's scheduler, a run of whole command
// records, with a signed-in account whose key chain takes the meeting key.
// Whatever the answers: a list never holds more meetings than its bytes, a
// successful creation adds exactly one meeting, a change adds none and
// removes at most one, and a failed answer changes nothing.
#include <cstdint>
#include <memory>

#include "core/wire/BCommandValues.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "fuzz/FuzzSupport.h"
#include "gui/widgets/CMeetingScheduler.h"
#include "gui/widgets/ScheduledMeetingsCommandHandler.h"

namespace
{

using klgui::CMeetingScheduler;

// One key chain for the whole run: making its RSA key costs more than the
// answers of many inputs.
std::shared_ptr<klencrypt::BuddyDataEncryption> SchedulerFuzzAccount()
{
    static const auto account = []
    {
        const auto keys = klencrypt::BuddyDataEncryption::CreateAccountKeys(L"fuzz", 0);
        auto chain = std::make_shared<klencrypt::BuddyDataEncryption>(L"fuzz");
        chain->SetEncryptedAccountKey(keys.keyWrappedByPassword);
        return chain;
    }();
    return account;
}

void CheckSchedulerAnswer(const CMeetingScheduler& scheduler, const klhelper::BCommand& command,
                          std::size_t meetingsBefore, std::size_t secondBefore)
{
    const std::size_t meetings = scheduler.GetMeetings().size();
    const std::size_t second = scheduler.GetSecondMeetings().size();
    const bool success = command.GetParamUInt(CMeetingScheduler::kParamResult).second == 0;
    switch (command.GetCommandType())
    {
        case 64:
            klfuzz::Require(meetings <=
                            command.GetParam(CMeetingScheduler::kParamMeetings).Length());
            klfuzz::Require(second <=
                            command.GetParam(CMeetingScheduler::kParamSecondMeetings).Length());
            return;
        case 65:
            klfuzz::Require(meetings == meetingsBefore + (success ? 1 : 0));
            break;
        case 66:
            klfuzz::Require(meetings == meetingsBefore ||
                            (success && meetings + 1 == meetingsBefore));
            break;
        case 162:
            klfuzz::Require(second == secondBefore + (success ? 1 : 0));
            klfuzz::Require(meetings == meetingsBefore);
            return;
        default:
            klfuzz::Require(meetings == meetingsBefore);
            break;
    }
    klfuzz::Require(second == secondBefore);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const auto scheduler = CMeetingScheduler::GetInstance();
    scheduler->SetAccountData(SchedulerFuzzAccount());
    klfuzz::ForEachCommandRecord(
        data, size, 16,
        [&](klhelper::BCommand& command)
        {
            klhelper::AddParamUInt8(command, klhelper::BCommand::kParamCommandClass, 3);
            const std::size_t meetings = scheduler->GetMeetings().size();
            const std::size_t second = scheduler->GetSecondMeetings().size();
            klgui::ScheduledMeetingsCommandHandler::Deliver(command);
            CheckSchedulerAnswer(*scheduler, command, meetings, second);
        });
    scheduler->Reset();
    return 0;
}
