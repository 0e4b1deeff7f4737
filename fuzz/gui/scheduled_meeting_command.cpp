// The master's meeting commands (the created, changed and second-list
// answers 65, 66 and 162) as the meeting record reads them: a run of whole
// command records, for a signed-in legacy account whose key opens the
// legacy password blocks. Whatever the parameters, the reader answers
// without throwing, value 129 stays within 0 to 3, and an unusable
// password leaves none behind.
#include <cstdint>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "gui/mainwindow/CScheduledMeeting.h"
#include "gui/mainwindow/meetings/ScheduledMeetingServices.h"

namespace
{

void InstallMeetingCommandFuzzAccount()
{
    static const bool installed = []
    {
        klgui::ScheduledMeetingServices services;
        klgui::ScheduledMeetingAccount account;
        account.legacyKey = klgui::DeriveLegacyPasswordKey(L"fuzz account");
        services.account = [account] { return account; };
        klgui::SetScheduledMeetingServices(services);
        return true;
    }();
    (void)installed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    InstallMeetingCommandFuzzAccount();
    klfuzz::ForEachCommandRecord(
        data, size, 16,
        [](klhelper::BCommand& command)
        {
            const auto meeting = klgui::CScheduledMeeting::CreateFromCommand(command);
            klfuzz::Require(meeting != nullptr);
            klfuzz::Require(meeting->GetValue129() <= klgui::CScheduledMeeting::kLargestValue129);
            klfuzz::Require(!meeting->IsPasswordUnusable() || meeting->GetPassword().empty());
            klfuzz::Require(!meeting->IsChangedByServer());
        });
    return 0;
}
