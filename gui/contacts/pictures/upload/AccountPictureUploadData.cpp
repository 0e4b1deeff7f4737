#include "gui/contacts/pictures/upload/AccountPictureUploadData.h"

#include <cmath>
#include <limits>

#include "app/text/TranslateStringID.h"
#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/jpeg/CJPEGCompressor.h"
#include "gui/contacts/pictures/AccountPictureInterface.h"

namespace klgui
{
namespace
{

// The qualities tried after the default one, until a JPEG fits. The steps of
// 10 end at 20: 10 gives pictures nobody wants to show.
constexpr int kUploadFallbackQualities[] = {70, 60, 50, 40, 30, 20};

bool FitsUpload(const std::vector<std::uint8_t>& jpeg)
{
    return !jpeg.empty() && jpeg.size() <= AccountPictureInterface::kMaxUploadBytes;
}

// The text of the recovery suggestion of each failure.
const wchar_t* PictureRecoverySuggestionId(PictureErrorCode code)
{
    switch (code)
    {
        case PictureErrorCode::ResolutionTooSmall:
            return L"IDS_ACCOUNT_PICTURE_RESOLUTION_TOO_SMALL";
        case PictureErrorCode::ResolutionTooBig:
            return L"IDS_ACCOUNT_PICTURE_RESOLUTION_TOO_BIG";
        case PictureErrorCode::Timeout:
            return L"IDS_ACCOUNT_PICTURE_UPLOAD_TIMEOUT";
        default:
            return L"IDS_ACCOUNT_PICTURE_UPLOAD_ERROR";
    }
}

}  // namespace

std::optional<InterfaceError> AccountPictureInterface::ErrorWithPictureErrorCode(
    PictureErrorCode code)
{
    if (code == PictureErrorCode::Success)
    {
        return std::nullopt;
    }
    return InterfaceError{kPictureErrorDomain, static_cast<int>(code),
                          TranslateStringID(L"IDS_ERROR"),
                          TranslateStringID(PictureRecoverySuggestionId(code))};
}

std::optional<std::vector<std::uint8_t>> AccountPictureInterface::DataToUploadFromImage(
    const klui::Image& image, std::optional<InterfaceError>* error)
{
    PictureErrorCode code = PictureErrorCode::Success;
    auto jpeg = PrepareAccountPictureUpload(image, EncodeAccountPictureJpeg, code);
    if (error != nullptr)
    {
        *error = ErrorWithPictureErrorCode(code);
    }
    return jpeg;
}

std::vector<std::uint8_t> EncodeAccountPictureJpeg(const klui::Image& image, int quality)
{
    std::vector<std::uint8_t> jpeg;
    const klshared::CBitmapBuffer* pixels = image.GetPixels();
    if (pixels == nullptr)
    {
        return jpeg;
    }
    // The image's words are 0xAARRGGBB, in memory blue, green, red: the
    // codec exchanges the first and third byte when its flag is clear.
    klshared::CJPEGCompressor compressor(false);
    compressor.Write(*pixels, pixels->GetRect(), quality, jpeg);
    return jpeg;
}

std::optional<std::vector<std::uint8_t>> PrepareAccountPictureUpload(
    const klui::Image& image, const AccountPictureJpegEncoder& encode, PictureErrorCode& code)
{
    if (image.GetPixels() == nullptr)
    {
        code = PictureErrorCode::NoImage;
        return std::nullopt;
    }
    const klui::ImageSize size = image.GetSize();
    if (size.width < AccountPictureInterface::kMinUploadSide ||
        size.height < AccountPictureInterface::kMinUploadSide)
    {
        code = PictureErrorCode::ResolutionTooSmall;
        return std::nullopt;
    }
    if (size.width > AccountPictureInterface::kMaxUploadSide ||
        size.height > AccountPictureInterface::kMaxUploadSide)
    {
        code = PictureErrorCode::ResolutionTooBig;
        return std::nullopt;
    }
    klui::Image upload = image;
    if (size.width > AccountPictureInterface::kMaxSquaredSide ||
        size.height > AccountPictureInterface::kMaxSquaredSide ||
        std::fabs(size.width - size.height) >= std::numeric_limits<float>::epsilon())
    {
        upload = klui::SquaredImageResizedToMaxSidelength(image,
                                                          AccountPictureInterface::kMaxSquaredSide);
    }
    std::vector<std::uint8_t> jpeg = encode(upload, kAccountPictureDefaultJpegQuality);
    for (const int quality : kUploadFallbackQualities)
    {
        if (FitsUpload(jpeg))
        {
            break;
        }
        jpeg = encode(upload, quality);
    }
    if (!FitsUpload(jpeg))
    {
        code = PictureErrorCode::TooLargeAfterCompression;
        return std::nullopt;
    }
    code = PictureErrorCode::Success;
    return jpeg;
}

}  // namespace klgui
