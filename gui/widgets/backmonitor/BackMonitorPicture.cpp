/*
 * Gives a reader callback or a PNG file the pixels of the local desktop's bitmap. ReadPixels and
 * WritePng both ask the source for the desktop on every call, lock that desktop's mutex and only
 * then fetch the bitmap. ReadPixels lends the pixels out while the lock is held, whereas WritePng
 * takes a 32-bit copy under the lock and encodes it afterwards.
 */
#include "gui/widgets/backmonitor/BackMonitorPicture.h"

#include <cstring>
#include <utility>

#include "codec/bitmap/BitmapDepthConversion.h"
#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/imaging/PngFile.h"
#include "core/bytes/ByteArrayTuple.h"
#include "core/logging/Logging.h"
#include "gui/widgets/backmonitor/ILocalDesktop.h"

namespace klgui
{

BackMonitorPicture::BackMonitorPicture(DesktopSource source) : m_source(std::move(source)) {}

std::shared_ptr<klshared::CBitmapBuffer> BackMonitorPicture::CopyAs32Bit(
    const klshared::CBitmapBuffer& bitmap)
{
    const std::uint32_t depth = bitmap.GetBitsPerPixel();
    const bool known = depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
    if (!known || bitmap.GetWidth() == 0 || bitmap.GetHeight() == 0)
    {
        return nullptr;
    }
    auto copy = std::make_shared<klshared::CBitmapBuffer>(
        bitmap.GetWidth(), bitmap.GetHeight(), 32, 0,
        klshared::Dimensions{bitmap.GetWidth(), bitmap.GetHeight()},
        klshared::CBitmapBuffer::ColorFormat::Default);
    // No colour conversion is needed at this depth. Copying row by row keeps the result
    // independent of the two bitmaps' strides: at a width of 1920, each step moves 1920 * 4 = 7680
    // bytes.
    if (depth == 32)
    {
        const std::size_t row = std::size_t{bitmap.GetWidth()} * 4;
        for (std::uint32_t y = 0; y < bitmap.GetHeight(); ++y)
        {
            std::memcpy(copy->Row(y), bitmap.Row(y), row);
        }
        return copy;
    }
    klhelper::ByteArrayTuple colours;
    klshared::ExpandBitmapTo32(bitmap, *copy, bitmap.GetRect(), colours);
    return copy;
}

bool BackMonitorPicture::ReadPixels(const Reader& reader) const
{
    const std::shared_ptr<ILocalDesktop> desktop = m_source ? m_source() : nullptr;
    if (!desktop)
    {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(desktop->GetDesktopMutex());
    const std::shared_ptr<klshared::CBitmapBuffer> bitmap = desktop->GetDesktopBitmap();
    if (!bitmap)
    {
        return false;
    }
    std::shared_ptr<klshared::CBitmapBuffer> shown = bitmap;
    if (bitmap->GetBitsPerPixel() != 32)
    {
        shown = CopyAs32Bit(*bitmap);
        if (!shown)
        {
            return false;
        }
    }
    // The data pointer is lent for the length of the reader's call. The lock and the shared
    // pointers end with this method, so a reader that needs the pixels later must copy them.
    Pixels pixels;
    pixels.data = shown->GetData();
    pixels.width = static_cast<int>(shown->GetWidth());
    pixels.height = static_cast<int>(shown->GetHeight());
    pixels.stride = static_cast<int>(shown->GetStride());
    reader(pixels);
    return true;
}

bool BackMonitorPicture::WritePng(const std::string& path, std::string& why) const
{
    const std::shared_ptr<ILocalDesktop> desktop = m_source ? m_source() : nullptr;
    if (!desktop)
    {
        why = "the back monitor shows no session's screen";
        klhelper::Log(L"BackMonitorPicture: no snapshot, no local desktop",
                      klhelper::LogLevelWarning);
        return false;
    }
    // Declared outside the block so that it outlives the lock. Encoding and file writing then work
    // on private pixels and do not hold up whoever needs the desktop's mutex.
    std::shared_ptr<klshared::CBitmapBuffer> copy;
    {
        std::lock_guard<std::recursive_mutex> lock(desktop->GetDesktopMutex());
        const std::shared_ptr<klshared::CBitmapBuffer> bitmap = desktop->GetDesktopBitmap();
        copy = bitmap ? CopyAs32Bit(*bitmap) : nullptr;
    }
    if (!copy)
    {
        why = "the screen's picture has not arrived yet";
        klhelper::Log(L"BackMonitorPicture: no snapshot, no picture of the screen yet",
                      klhelper::LogLevelWarning);
        return false;
    }
    return klshared::WriteBitmapAsPng(*copy, path, &why);
}

}  // namespace klgui
