// The answer of a master server (CMD_MASTERRESPONSE, also after decryption):
// a decimal code, '@', the text and an optional "&Binary=" body. Whatever the
// bytes, the body lies inside them and an answer without '@' has code 100.
#include <algorithm>
#include <cstdint>

#include "core/master/MasterResponse.h"
#include "fuzz/FuzzSupport.h"
#include "transport/sessions/MasterAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const klhelper::MasterResponse response = klasiolib::ParseMasterAnswer(data, size);
    klfuzz::Require(response.GetDataLength() <= size);
    if (std::find(data, data + size, static_cast<std::uint8_t>('@')) == data + size)
    {
        klfuzz::Require(response.GetCode() == klasiolib::kMasterCodeMalformed &&
                        response.GetText().empty() && response.GetDataLength() == 0);
    }
    return 0;
}
