/*
 * Turns a picture file, or bytes already in memory, into an image, or gives none together with a
 * reason as text. Reading a path checks the file size before any memory is taken for it, then
 * passes the bytes to the same checks that in-memory data gets: not empty, a known start,
 * decodable, and within the side limit.
 */
#include "gui/contacts/pictures/AccountPictureFile.h"

#include <fstream>
#include <memory>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/imaging/ImageFileDecoding.h"

namespace klgui
{
namespace
{

constexpr std::uint8_t kJpegStart[] = {0xFF, 0xD8, 0xFF};
constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// N comes from the array itself. The length is compared first, so two bytes of data tested against
// a three-byte prefix give false without reading past the end.
template <std::size_t N>
bool StartsWith(const std::uint8_t* data, std::size_t length, const std::uint8_t (&prefix)[N])
{
    if (length < N)
    {
        return false;
    }
    for (std::size_t i = 0; i < N; ++i)
    {
        if (data[i] != prefix[i])
        {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<klui::Image> AccountPictureFromFileData(const std::uint8_t* data, std::size_t length,
                                                      std::string& error)
{
    if (data == nullptr || length == 0)
    {
        error = "the file is empty";
        return std::nullopt;
    }
    // Told apart here only to say what is wrong: the decoder looks itself.
    if (!StartsWith(data, length, kJpegStart) && !StartsWith(data, length, kPngSignature))
    {
        error = "the file is no JPEG or PNG picture";
        return std::nullopt;
    }
    const std::shared_ptr<klshared::CBitmapBuffer> bitmap = klshared::DecodeImageFile(data, length);
    if (!bitmap || bitmap->GetWidth() == 0 || bitmap->GetHeight() == 0)
    {
        error = "the picture is damaged, incomplete or too large";
        return std::nullopt;
    }
    // The limit itself is allowed: 8192 by 100 passes, 8193 by 100 is refused.
    if (bitmap->GetWidth() > kMaxAccountPictureFileSide ||
        bitmap->GetHeight() > kMaxAccountPictureFileSide)
    {
        error = "the picture is larger than " + std::to_string(kMaxAccountPictureFileSide) +
                " pixels on a side";
        return std::nullopt;
    }
    return klui::Image(
        {static_cast<double>(bitmap->GetWidth()), static_cast<double>(bitmap->GetHeight())},
        bitmap);
}

std::optional<klui::Image> ReadAccountPictureFile(const std::string& path, std::string& error)
{
    // Opened at the end, so that the position read below is the file's size.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
    {
        error = "the file cannot be read";
        return std::nullopt;
    }
    const std::streamoff size = file.tellg();
    // The negative case is tested first, since the cast would turn -1 into a huge size. Exactly
    // 33554432 bytes still pass.
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxAccountPictureFileBytes)
    {
        error = size < 0 ? "the file cannot be read" : "the file is larger than 32 MiB";
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.seekg(0);
    // An empty file skips the read and is refused by the call below with its own reason. A file
    // that has become shorter since it was measured fails here.
    if (!bytes.empty() && !file.read(reinterpret_cast<char*>(bytes.data()), size))
    {
        error = "the file cannot be read";
        return std::nullopt;
    }
    return AccountPictureFromFileData(bytes.data(), bytes.size(), error);
}

}  // namespace klgui
