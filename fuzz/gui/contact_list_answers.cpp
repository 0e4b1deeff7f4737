// Answers of the contact-list server as they reach the interface: a run of
// command records, each delivered to the receiver's dispatch while a request
// of the type the first byte chooses waits for it (its number put into
// parameter 1 unless the top bit of the first byte keeps the record's own).
// Whatever the answer, a failed one must hand its callback number 0, no
// record and no group.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/master/InstantSupportData.h"
#include "fuzz/FuzzSupport.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/receive/CBuddyClientReceiveResponses.h"
#include "gui/contacts/tree/CBListRoot.h"

namespace
{

using klfuzz::Require;
using klgui::CBuddyClientReceive;

constexpr std::uint8_t kRequestTypes[] = {156, 10, 129, 132, 56, 58,  93,  134, 18,  7,  6,  8,
                                          16,  25, 31,  85,  94, 105, 108, 128, 149, 78, 82, 200};

klgui::PendingCallbacks CheckingCallbacks()
{
    klgui::PendingCallbacks callbacks;
    callbacks.groupInfo = [](const klbuddytypes::BuddyResponse& response,
                             const klbuddytypes::GroupInfoForGroupName& info, bool keyAvailable)
    { Require(response.Succeeded() || (info.groupId == 0 && !keyAvailable)); };
    callbacks.created = [](const klbuddytypes::BuddyResponse& response, std::uint32_t number)
    { Require(response.Succeeded() || number == 0); };
    callbacks.queried =
        [](const klbuddytypes::BuddyResponse& response, const klhelper::InstantSupportData& data)
    { Require(response.Succeeded() || data.identifier.GetNumber() == 0); };
    callbacks.groupKeySet = [](bool) {};
    callbacks.publicKey = [](bool success, std::uint32_t value, const klhelper::ByteArrayTuple& key)
    { Require(success || (value == 0 && key.Empty())); };
    callbacks.memberKeys =
        [](bool success, const std::vector<klgui::PendingCallbacks::MemberPublicKey>& keys)
    { Require(success || keys.empty()); };
    callbacks.moved = [](bool success, const klbuddytypes::TwoValues& moved)
    { Require(success || (moved[0] == 0 && moved[1] == 0)); };
    return callbacks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    if (size == 0)
    {
        return 0;
    }
    // A fresh tree per input, so that groups of earlier inputs do not pile up.
    klgui::CBListRoot::SetInstance(klgui::CBListRoot::Create());
    const std::uint8_t type = kRequestTypes[(data[0] & 0x7f) % sizeof(kRequestTypes)];
    const bool keepNumber = (data[0] & 0x80) != 0;
    std::uint32_t number = 1000;
    klfuzz::ForEachCommandRecord(data + 1, size - 1, 8,
                                 [&](klhelper::BCommand& answer)
                                 {
                                     ++number;
                                     CBuddyClientReceive::RegisterPendingRequest(
                                         number, type, true, 0, CheckingCallbacks());
                                     if (!keepNumber)
                                     {
                                         answer.AddParamUInt(1, number);
                                     }
                                     CBuddyClientReceive::ProcessCommand(answer);
                                 });
    CBuddyClientReceive::ResetPendingRequests();
    // The error boxes of failed answers would pile up over the run.
    klgui::BuddyResponses::CloseErrorBoxes();
    // The tree must stay readable whatever groups the answers added.
    klgui::CBListRoot::GetInstance()->GetGroupByName(L"");
    return 0;
}
