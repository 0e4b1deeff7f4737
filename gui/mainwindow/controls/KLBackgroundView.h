#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/mainwindow/colors/KLColor.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

using klplatform::ImageView;

// The product background of a window: a stretched background picture and a
// footer picture chosen by a background ID (table in the .cpp), placed below
// every other view of the window's content. It prints
// "Background: ID 2, footer 70". Main thread.
class KLBackgroundView : public klplatform::HeadlessView
{
public:
    // The customised module's background colour, when it has one (the
    // pictures come from ProductImageNamed).
    using CustomColorSource = std::function<std::optional<Color>()>;
    static void SetCustomColorSource(CustomColorSource source);

    // ID 0 does nothing. With `useCustomColor` the view's window takes the
    // customised module's background colour and no picture is added;
    // otherwise a background view of the target's frame goes below the
    // target's other subviews. Returns the added view.
    static std::shared_ptr<KLBackgroundView> BackgroundWithID(
        int backgroundID, const std::shared_ptr<klplatform::HeadlessView>& view, bool scale,
        bool useCustomColor = false);

    // The background of that ID for `frame`, with its picture views.
    KLBackgroundView(const klplatform::WindowFrame& frame, int backgroundID, bool scale,
                     bool useCustomColor);
    // Builds the picture views; the constructor cannot (shared_from_this).
    void Setup();

    static std::string BackgroundNameFor(int backgroundID);
    static std::string FooterNameFor(int backgroundID);
    // One picture view: type 0 background, type 1 footer; none for ID 0, a
    // missing picture or another type.
    static std::shared_ptr<ImageView> ViewFor(int backgroundID, int type,
                                              klplatform::WindowFrame rect, bool scale,
                                              bool useCustomColor);

    int GetBackgroundID() const;
    float GetFooterHeight() const;

    std::optional<std::pair<std::string, std::string>> PrintedLine() const override;

private:
    int m_backgroundID;
    bool m_scale;
    bool m_useCustomColor;
    float m_footerHeight = 0;
};

}  // namespace klgui
