// Participant requests and answers as a contact's machine sends them through
// the contact-list server: a run of command records, each handed to the
// invitations of a signed-in interface as a request (type 72) or, for a
// message to the client, as the answer it carries, while a video chat runs
// for every third record. Whatever they say, a request answers at most once
// and only with a code this side sends, a request for another account or of
// another program gets neither a box nor an answer, and a box declines when
// its time runs out.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/master/MasterMessageFields.h"
#include "fuzz/FuzzSupport.h"
#include "gui/contacts/invite/CInvitePartnerToSession.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "settings/records/IMessageBox.h"
#include "tests/support/InertMessageBox.h"

namespace
{

using klfuzz::Require;
using klgui::CInvitePartnerToSession;

constexpr std::uint32_t kOwnAccount = 3000001;

// A box that is never shown: it keeps its buttons, so that the run can
// answer for the user.
class FuzzInvitationBox : public kltest::InertMessageBox
{
public:
    void SetButton1(const std::wstring&, ButtonCallback callback) override
    {
        first = std::move(callback);
    }
    void SetButton1ID(const std::wstring&, ButtonCallback callback) override
    {
        first = std::move(callback);
    }
    void SetButton2(const std::wstring&, ButtonCallback callback) override
    {
        second = std::move(callback);
    }
    void SetButton2ID(const std::wstring&, ButtonCallback callback) override
    {
        second = std::move(callback);
    }
    void SetTimer(int, MessageBoxButton button) override { timerButton = button; }
    void Show() override { shown = true; }
    void Close() override { shown = false; }
    bool IsVisible() const override { return shown; }

    ButtonCallback first;
    ButtonCallback second;
    MessageBoxButton timerButton = kNoAnswer;
    bool shown = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    std::vector<klhelper::BCommand> sent;
    std::vector<std::shared_ptr<FuzzInvitationBox>> boxes;
    bool videoChat = false;
    klgui::InvitationServices services;
    services.sendToService = [&sent](klhelper::BCommand& command)
    {
        sent.push_back(command);
        return true;
    };
    services.ownMachineID = [] { return 1000001u; };
    services.signedInAccount = []
    {
        klbuddytypes::tAccountProperties account;
        account.accountID = kOwnAccount;
        return account;
    };
    services.makeMessageBox = [&boxes](const std::wstring&, const std::wstring&, int, int)
    {
        boxes.push_back(std::make_shared<FuzzInvitationBox>());
        return std::static_pointer_cast<klshared::IMessageBox>(boxes.back());
    };
    services.isVideoChatRunning = [&videoChat](bool) { return videoChat; };
    services.inviteIntoVideoChat = [](std::uint32_t) { return true; };
    const auto invitations = std::make_shared<CInvitePartnerToSession>(services);
    int records = 0;
    klfuzz::ForEachCommandRecord(
        data, size, 16,
        [&](klhelper::BCommand& command)
        {
            videoChat = ++records % 3 == 0;
            sent.clear();
            boxes.clear();
            if (command.GetCommandType() == klhelper::mastermessage::kType)
            {
                invitations->ReceivedAnswerMessage(command);
                Require(sent.empty() && boxes.empty());
                return;
            }
            invitations->ReceivedPocketmeetParticipantRequest(command);
            const std::uint32_t receiver = command.GetParamUInt(20).second;
            const bool foreign = !command.GetParamString(7).second.empty() ||
                                 (receiver != 0 && receiver != kOwnAccount);
            const bool withdrawal =
                command.GetParamUInt(18).second == CInvitePartnerToSession::KindWithdrawal;
            if (foreign || withdrawal)
            {
                Require(sent.empty() && boxes.empty());
                return;
            }
            Require(sent.size() + boxes.size() == 1);
            if (!boxes.empty())
            {
                // The count-down declines; the user accepts or declines.
                Require(boxes.front()->timerButton == 1 && boxes.front()->shown);
                (records % 2 == 0 ? boxes.front()->first : boxes.front()->second)();
                Require(sent.size() == 1);
            }
            const klhelper::BCommand answer =
                klhelper::DeserializeBCommand(sent.front().GetParam(34));
            const std::uint32_t code = answer.GetParamUInt(2).second;
            Require(code == CInvitePartnerToSession::AnswerAccepted ||
                    code == CInvitePartnerToSession::AnswerRejected ||
                    code == CInvitePartnerToSession::AnswerNotAllowed ||
                    code == CInvitePartnerToSession::AnswerIncompatible ||
                    code == CInvitePartnerToSession::AnswerBusy ||
                    code == CInvitePartnerToSession::AnswerWillInvite);
        });
    return 0;
}
