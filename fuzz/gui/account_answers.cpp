// Answers of the contact-list server to the account's requests (class 3) as
// they reach the account's response table. The first byte chooses how many
// requests wait (1 to 8, bits 0-2), whether the records keep their own
// request number in parameter 1 (bit 7) instead of being aimed at the
// waiting requests in turn, and the time that passes between two records
// (bits 3-6, in seconds). Whatever the answers, every request must end
// exactly once (answered, failed or timed out) and a failure must carry the
// server's category.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "tests/support/gui/ScriptedAccountSender.h"

namespace
{

using klfuzz::Require;

// Login, token, password, visibility, logout and chat requests.
constexpr std::uint8_t kAccountRequestTypes[] = {4, 97, 98, 100, 17, 33, 5, 31};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    if (size == 0)
    {
        return 0;
    }
    const std::size_t waiting = 1 + (data[0] & 0x07);
    const bool keepNumber = (data[0] & 0x80) != 0;
    const auto pause = std::chrono::seconds((data[0] >> 3) & 0x0f);

    kltest::ScriptedAccountSender sender;
    std::map<std::uint32_t, int> ended;
    for (std::size_t index = 0; index < waiting; ++index)
    {
        klhelper::BCommand request(kAccountRequestTypes[index % sizeof(kAccountRequestTypes)]);
        const std::uint32_t id = static_cast<std::uint32_t>(index + 1);
        request.AddParamUInt(klhelper::BCommand::kParamCommandId, id);
        ended[id] = 0;
        Require(sender.SendRequest(
            request,
            [&ended, id](const std::shared_ptr<klhelper::BCommand>& answer, const std::wstring&)
            {
                Require(answer && answer->GetParamUInt(1).second == id);
                ++ended[id];
            },
            [&ended, id](const std::shared_ptr<klhelper::BCommand>& answer,
                         const klguibackend::ErrorCode& error)
            {
                Require(answer && answer->GetParamUInt(1).second == id);
                Require(error.GetCategory() == klguibackend::ErrorCode::CategoryServer);
                ++ended[id];
            },
            [&ended, id](std::uint8_t) { ++ended[id]; }));
    }

    std::uint32_t next = 0;
    klfuzz::ForEachCommandRecord(data + 1, size - 1, 16,
                                 [&](klhelper::BCommand& answer)
                                 {
                                     if (!keepNumber)
                                     {
                                         answer.AddParamUInt(1, next % waiting + 1);
                                         ++next;
                                     }
                                     sender.Deliver(answer);
                                     sender.Advance(pause);
                                     sender.RunPosted();
                                 });
    // Past every deadline: nothing may be left waiting.
    sender.Advance(klguibackend::Detail::CommandResponseHandler::kLoginTimeout);
    sender.RunPosted();
    Require(sender.GetHandler()->PendingRequestCount() == 0);
    for (const auto& entry : ended)
    {
        Require(entry.second == 1);
    }
    return 0;
}
