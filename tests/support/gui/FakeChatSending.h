#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>

#include "core/text/TextConversion.h"
#include "gui/contacts/chat/SendLegacyChatCommands.h"

namespace kltest
{

// A chat's sending as a test drives it: each operation is recorded with the
// result wrapper it was given, and reports nothing until the test answers
// it (Answer), so a test sees what left and decides whether it arrived.
// Main thread.
class FakeChatSending : public klguibackend::ChatLogic::ISendLegacyChatCommandsGui
{
public:
    struct Call
    {
        // "start <chat> <recipient's account> <text>", "message <chat> <text>", …
        std::string summary;
        Wrapper wrapper;
    };

    void StartChat(const Wrapper& wrapper, const ChatRecipient& recipient, const std::wstring& text,
                   std::uint32_t chatId) override
    {
        Record("start " + std::to_string(chatId) + " " + std::to_string(recipient.accountId) + " " +
                   klhelper::WStringToUtf8(text),
               wrapper);
    }
    void SendUpgradeNotification(const Wrapper& wrapper, const ChatRecipient& recipient) override
    {
        Record("upgrade " + std::to_string(recipient.accountId), wrapper);
    }
    void SendChatMessage(const Wrapper& wrapper, std::uint32_t chatId, const std::wstring& text,
                         const boost::posix_time::ptime&) override
    {
        Record("message " + std::to_string(chatId) + " " + klhelper::WStringToUtf8(text), wrapper);
    }
    void InvitePartner(const Wrapper& wrapper, const ChatRecipient& recipient, std::uint32_t chatId,
                       const std::wstring&) override
    {
        Record("invite " + std::to_string(chatId) + " " + std::to_string(recipient.accountId),
               wrapper);
    }
    void JoinChat(const Wrapper& wrapper, std::uint32_t chatId) override
    {
        Record("join " + std::to_string(chatId), wrapper);
    }
    void LeaveChat(const Wrapper& wrapper, std::uint32_t chatId) override
    {
        Record("leave " + std::to_string(chatId), wrapper);
    }
    void SendFullChatList(const Wrapper& wrapper, std::uint32_t chatId) override
    {
        Record("list " + std::to_string(chatId), wrapper);
    }

    // The summaries of the operations so far, in order.
    std::vector<std::string> Summaries() const
    {
        std::vector<std::string> summaries;
        for (const Call& call : calls)
        {
            summaries.push_back(call.summary);
        }
        return summaries;
    }
    // Reports the result of the operation at `index` through its wrapper
    // (which moves it onto the chat's dispatcher).
    void Answer(std::size_t index, klguibackend::StandardResultCode result)
    {
        calls.at(index).wrapper->Call(result);
    }

    std::vector<Call> calls;

private:
    void Record(std::string summary, const Wrapper& wrapper)
    {
        calls.push_back({std::move(summary), wrapper});
    }
};

}  // namespace kltest
