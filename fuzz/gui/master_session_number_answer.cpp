// The master's answer to the session-number request (through the
// service): whatever it holds, the request ends exactly once, with the
// number when the answer has a readable one and as a failure otherwise.
#include <cstdint>
#include <memory>
#include <string>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "gui/widgets/audioconference/requests/KLWidgetAudioConferenceAcquireSessionNumberLogic.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Logic = klgui::KLWidgetAudioConferenceAcquireSessionNumberLogic;
    klfuzz::SilenceLoggingOnce();
    klfuzz::ForEachCommandRecord(
        data, size, 16,
        [](const klhelper::BCommand& answer)
        {
            int heard = 0;
            bool failed = false;
            std::wstring number;
            const auto logic = Logic::Create(
                [&](bool error, bool, const std::wstring& given)
                {
                    ++heard;
                    failed = error;
                    number = given;
                });
            const auto read = Logic::ReadMasterAnswer(answer);
            logic->OnMasterAnswer(answer, klshared::ISettingsIpcEndpoint::ResponseAnswered, true);
            klfuzz::Require(heard == 1);
            klfuzz::Require(failed == !read);
            klfuzz::Require(failed ? number.empty() : (number == *read && !number.empty()));
            klfuzz::Require(!logic->IsRequestPending());
        });
    return 0;
}
