// The picture-upload service's answer to an upload (the HTTP response
// body): a JSON object whose "s" says whether the upload was accepted. Any
// body must be read without a crash, the same way twice, and only a body
// that names the state can be an acceptance.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "gui/contacts/pictures/upload/AccountPictureUploadRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const std::string body(reinterpret_cast<const char*>(data), size);
    const bool accepted = klgui::AccountPictureUploadRequest::ParseAnswer(body);
    klfuzz::Require(accepted == klgui::AccountPictureUploadRequest::ParseAnswer(body));
    if (accepted)
    {
        // "s" may be written with escapes, but a 1 must be there.
        klfuzz::Require(body.find('1') != std::string::npos);
    }
    return 0;
}
