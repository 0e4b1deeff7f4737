#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/ui/Images.h"

namespace klgui
{

// The picture file a user chooses as the own account's new picture: a JPEG
// or a PNG (codec/imaging's decoder), read into an image of one point a
// pixel. A file beyond the size limit is not read; a picture beyond the
// side limit is refused, each with a reason the user can be shown. Any
// thread; no state.

// The largest file read (a photo of a camera fits many times).
constexpr std::size_t kMaxAccountPictureFileBytes = 32u * 1024u * 1024u;
// The longest side decoded, in pixels.
constexpr std::uint32_t kMaxAccountPictureFileSide = 8192;

// The picture of the bytes; none, with the reason in `error`, for data that
// is no complete JPEG or PNG or goes beyond the limits.
std::optional<klui::Image> AccountPictureFromFileData(const std::uint8_t* data, std::size_t length,
                                                      std::string& error);
// The same for the file at `path` (UTF-8).
std::optional<klui::Image> ReadAccountPictureFile(const std::string& path, std::string& error);

}  // namespace klgui
