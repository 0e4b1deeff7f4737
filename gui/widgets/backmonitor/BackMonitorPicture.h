#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/application/windows/WindowPicture.h"

namespace klshared
{
class CBitmapBuffer;
}

namespace klgui
{

class ILocalDesktop;

// The back monitor's picture for the window layer: the local desktop's
// bitmap, read under the desktop's mutex; a picture below 32 bits a pixel
// is expanded into a 32-bit copy first (the default colour tables of its
// depth).
//
// Threads: any; ReadPixels holds the desktop's mutex while the reader runs.
class BackMonitorPicture final : public klplatform::WindowPicture
{
public:
    using DesktopSource = std::function<std::shared_ptr<ILocalDesktop>()>;

    explicit BackMonitorPicture(DesktopSource source);

    bool ReadPixels(const Reader& reader) const override;

    // The local desktop's picture as a 32-bit PNG file; false with the
    // reason when there is none or writing failed.
    bool WritePng(const std::string& path, std::string& why) const;

    // A 32-bit copy of a 4-, 8-, 16-, 24- or 32-bit bitmap; empty for
    // another depth or an empty bitmap.
    static std::shared_ptr<klshared::CBitmapBuffer> CopyAs32Bit(
        const klshared::CBitmapBuffer& bitmap);

private:
    const DesktopSource m_source;
};

}  // namespace klgui
