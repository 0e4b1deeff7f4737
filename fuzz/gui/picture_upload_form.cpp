// The multipart body of an account-picture upload as the loopback picture
// service reads it: the input's first line is the content-type header's
// value, the rest the body. An accepted form has its six fields in order,
// a job ID and a picture that lie inside the body.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "tests/support/http/PictureUploadForm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    if (newline == std::string::npos)
    {
        return 0;
    }
    const std::string body = input.substr(newline + 1);
    std::string failure;
    const auto form = kltest::ParsePictureUploadForm(input.substr(0, newline), body, failure);
    // A refusal says why.
    klfuzz::Require(form.has_value() || !failure.empty());
    if (form)
    {
        klfuzz::Require(form->fieldOrder.size() == 6 && form->jobID.size() == 36);
        klfuzz::Require(!form->picture.empty() && form->picture.size() < body.size());
        klfuzz::Require(body.find(form->jobID) != std::string::npos);
    }
    return 0;
}
