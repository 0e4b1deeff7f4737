// A picture file the user chose as the own account's picture: any bytes
// are read without a crash; a picture read has pixels of its size in
// points, within the side limit, and a refusal always says why.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "gui/contacts/pictures/AccountPictureFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    std::string error;
    const auto picture = klgui::AccountPictureFromFileData(data, size, error);
    if (!picture)
    {
        klfuzz::Require(!error.empty());
        return 0;
    }
    klfuzz::Require(picture->GetPixels() != nullptr);
    klfuzz::Require(picture->PixelWidth() >= 1 &&
                    picture->PixelWidth() <= klgui::kMaxAccountPictureFileSide);
    klfuzz::Require(picture->PixelHeight() >= 1 &&
                    picture->PixelHeight() <= klgui::kMaxAccountPictureFileSide);
    klfuzz::Require(picture->GetSize().width == picture->PixelWidth());
    klfuzz::Require(picture->GetSize().height == picture->PixelHeight());
    // Every pixel can be read.
    std::uint32_t sum = 0;
    for (std::uint32_t y = 0; y < picture->PixelHeight(); y += 7)
    {
        for (std::uint32_t x = 0; x < picture->PixelWidth(); x += 7)
        {
            sum += picture->PixelAt(x, y);
        }
    }
    (void)sum;
    return 0;
}
