#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/bytes/ByteArrayTuple.h"
#include "gui/contacts/pictures/PictureContainer.h"

namespace klbuddytypes
{
struct tAccountProperties;
}

namespace klgui
{

// The side lengths, in pixels, at which account pictures are fetched and
// kept. A caller may ask for any size; addresses use the next of these.
enum class AccountPictureSize : unsigned
{
    Size16 = 16,
    Size64 = 64,
    Size128 = 128,
    Size256 = 256,
};

// How a picture is shown; combinable, 0 is the picture as fetched.
constexpr unsigned PictureFlagMirrored = 1;
constexpr unsigned PictureFlagScaleToScreen = 2;
constexpr unsigned PictureFlagGrayed = 4;

// The outcome of preparing and uploading the user's own picture.
enum class PictureErrorCode : int
{
    Success = 0,
    NoImage = 1,
    ResolutionTooSmall = 2,
    ResolutionTooBig = 3,
    TooLargeAfterCompression = 5,
    Failure = 6,
    Timeout = 7,
};

// Success, the response body and its content type (on failure: false, an
// empty body and an empty type).
using PictureDownloadCompletion = std::function<void(
    bool success, const klhelper::ByteArrayTuple& data, const std::string& contentType)>;

// Fetches picture files by address. Destroying it fails what it still
// holds.
class PictureDownloader
{
public:
    virtual ~PictureDownloader() = default;
    // Any thread; the completion comes once, on the downloader's own thread.
    virtual void DownloadPicture(const std::string& address,
                                 PictureDownloadCompletion completion) = 0;
};

using PictureUploadCallback = std::function<void(PictureErrorCode result)>;

// Publishes the signed-in user's new picture and reports the outcome once
// (0, 6 or 7).
class PictureUploader
{
public:
    virtual ~PictureUploader() = default;
    // Returns at once; any thread.
    virtual void UploadPicture(const klbuddytypes::tAccountProperties& account,
                               const klhelper::ByteArrayTuple& data, const std::string& mimeType,
                               PictureUploadCallback callback) = 0;
};

}  // namespace klgui
