// The bytes of a picture file as a picture server or a user's file gives
// them: JPEG, PNG or anything else. Decoding never crashes, never reads past
// the bytes, and a bitmap it gives is a whole 32-bit image within the
// screen limits.
#include <cstdint>
#include <cstdlib>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/imaging/ImageFileDecoding.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const auto bitmap = klshared::DecodeImageFile(data, size);
    if (bitmap &&
        (bitmap->GetBitsPerPixel() != 32 || bitmap->GetWidth() == 0 || bitmap->GetHeight() == 0 ||
         !klshared::CBitmapBuffer::IsWithinScreenLimits(bitmap->GetWidth(), bitmap->GetHeight(),
                                                        32)))
    {
        std::abort();
    }
    // Fitted to the size a contact's picture is shown at (JPEGs through the
    // library's scaled decoding): never larger than that.
    constexpr std::uint32_t kShownSide = 48;
    const auto fitted = klshared::DecodeImageFileToFit(data, size, kShownSide, kShownSide);
    if (fitted &&
        (fitted->GetBitsPerPixel() != 32 || fitted->GetWidth() == 0 || fitted->GetHeight() == 0 ||
         fitted->GetWidth() > kShownSide || fitted->GetHeight() > kShownSide))
    {
        std::abort();
    }
    return 0;
}
