#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/mainwindow/colors/KLColor.h"
#include "platform/application/windows/HeadlessView.h"

namespace klplatform
{
class ImageView;
}

namespace klgui
{

// The header strip of a waiting-room window: a logo on a background
// stretched across the width. Its height follows the logo (50 to 126
// points), and a customised module may bring its own logo and background
// colour. The standard logo keeps its point 290 over the left edge of the
// content as first laid out; when the window is narrower, the logo is cut
// from the left instead of moving off the view. It prints what it draws:
// "Header: background <name> <w>x<h>, logo <name> <w>x<h> at <x>,<y> cut <c>".
// A desktop view draws the two pictures as image views below it, placed as
// DrawRect says; the part of the logo that is cut lies left of the header
// and is clipped there. Main thread.
class MeetingWaitingRoomHeaderView : public klplatform::HeadlessView
{
public:
    // What a customised module changes here.
    struct Branding
    {
        bool hasCustomProperties = false;
        bool isStandardLogo = true;
        klplatform::ImageRef logo;
        std::optional<Color> backgroundColor;
    };
    using BrandingSource = std::function<Branding()>;
    // Where the module's branding comes from (the support edition installs
    // its properties); empty: the plain edition's.
    static void SetBrandingSource(BrandingSource source);

    // One drawing step: a part of an image into a rectangle of the view.
    struct DrawnImage
    {
        klplatform::ImageRef image;
        klplatform::WindowFrame source;
        klplatform::WindowFrame destination;
    };

    static constexpr double kMinimumHeight = 50;
    static constexpr double kMaximumHeight = 126;
    static constexpr double kStandardLogoAnchor = 290;

    // The standard logo and background images.
    explicit MeetingWaitingRoomHeaderView(const klplatform::WindowFrame& frame);
    // Adds the picture views; call once after construction.
    void Build();

    // Places the pictures again for the new size.
    void SetFrame(const klplatform::WindowFrame& frame) override;

    // Records the laid-out frame, takes the module's logo, fits the height
    // to the logo (the window follows by as much) and scales a logo taller
    // than the view down to its height.
    void AwakeFromNib();
    // What the view draws at its current size: the background, then the logo.
    std::vector<DrawnImage> DrawRect() const;

    const klplatform::ImageRef& GetLogo() const { return m_logo; }
    const klplatform::ImageRef& GetBackground() const { return m_background; }
    const klplatform::WindowFrame& GetInitialViewFrame() const { return m_initialViewFrame; }

    std::optional<std::pair<std::string, std::string>> PrintedLine() const override;

    // The views the desktop draws; empty before Build.
    const std::shared_ptr<klplatform::ImageView>& GetBackgroundView() const
    {
        return m_backgroundView;
    }
    const std::shared_ptr<klplatform::ImageView>& GetLogoView() const { return m_logoView; }

private:
    // Gives the picture views the places DrawRect gives the pictures.
    void PlacePictures();

    std::shared_ptr<klplatform::ImageView> m_backgroundView;
    std::shared_ptr<klplatform::ImageView> m_logoView;
    klplatform::ImageRef m_logo;
    klplatform::ImageRef m_background;
    klplatform::WindowFrame m_initialViewFrame;
    bool m_standardLogo = true;
};

}  // namespace klgui
