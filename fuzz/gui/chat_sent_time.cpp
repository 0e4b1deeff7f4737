// The sent time of a chat line as a partner writes it (UTF-16LE, as it
// arrives in the chat command): it is read without crashing, and a time
// read is a real one that reads back unchanged from its own ISO form.
#include <cstdint>
#include <string>

#include "core/text/dates/DateTime.h"
#include "fuzz/FuzzSupport.h"
#include "gui/contacts/chat/BuddyChatWindowOSX.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using klfuzz::Require;
    klfuzz::SilenceLoggingOnce();
    std::wstring text;
    for (std::size_t i = 0; i + 1 < size; i += 2)
    {
        text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
    }
    const auto read = klgui::BuddyChatWindowOSX::ReadSentTime(text);
    if (read.is_special())
    {
        return 0;
    }
    const std::wstring written = klhelper::FormatIsoBasicTime(read);
    Require(!written.empty());
    Require(klgui::BuddyChatWindowOSX::ReadSentTime(written) == read);
    return 0;
}
