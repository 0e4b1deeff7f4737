#include "gui/mainwindow/controls/KLBackgroundView.h"

#include "platform/application/windows/views/NamedValueView.h"
#include "platform/application/windows/views/ViewDescription.h"

#include <mutex>
#include <sstream>

#include "gui/mainwindow/controls/ProductImages.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{

using klplatform::ImageRef;
using klplatform::WindowFrame;

namespace
{

struct BackgroundPictures
{
    const char* background;
    const char* footer;
};

// By background ID; IDs above the table name nothing.
constexpr BackgroundPictures kPictures[] = {
    {"", ""},
    {"", ""},
    {"buddy_background_stretch", "control_footer"},
    {"", ""},
    {"buddy_background_stretch", "control_footer"},
    {"buddy_background_stretch", ""},
    {"buddy_background_stretch", "control_footer"},
};

constexpr double kFooterInset = 10;
constexpr double kFooterOffset = 40;

std::mutex& CustomColorMutex()
{
    static std::mutex mutex;
    return mutex;
}
KLBackgroundView::CustomColorSource g_customColor;

// A customised module's colour behind a view's other subviews: it prints
// as the value it is ("Background colour: <name>") and draws as a box of
// that colour; a colour of the module's own, which has no name, is the one
// the module gives the window background.
class WindowColourView final : public klplatform::NamedValueView
{
public:
    WindowColourView() : NamedValueView("Box", "Background colour") {}

    void SetColour(std::string name) { Change(m_colour, std::move(name)); }

    void Describe(klplatform::ViewDescription& description) const override
    {
        HeadlessView::Describe(description);
        description.kind = klplatform::ViewKind::ColourBox;
        description.fill =
            m_colour.empty() ? std::string("KLColorDefaultWindowBackgroundColor") : m_colour;
    }

protected:
    std::string PrintedValue() const override { return m_colour; }

private:
    std::string m_colour;
};

// A background picture drawn over the whole of its frame, whatever size
// the frame grows to: its pictures are gradients made to be stretched, and
// drawn at their own size they would stand as a narrow strip in the middle
// of the window.
class StretchedImageView final : public ImageView
{
public:
    using ImageView::ImageView;

    void Describe(klplatform::ViewDescription& description) const override
    {
        ImageView::Describe(description);
        const WindowFrame frame = GetFrame();
        description.pictureWidth = frame.width;
        description.pictureHeight = frame.height;
        description.stretches = true;
    }
};

std::optional<Color> CustomColor()
{
    KLBackgroundView::CustomColorSource source;
    {
        std::lock_guard<std::mutex> lock(CustomColorMutex());
        source = g_customColor;
    }
    return source ? source() : std::nullopt;
}

const BackgroundPictures* PicturesFor(int backgroundID)
{
    if (backgroundID < 0 || backgroundID >= static_cast<int>(std::size(kPictures)))
    {
        return nullptr;
    }
    return &kPictures[backgroundID];
}

}  // namespace

void KLBackgroundView::SetCustomColorSource(CustomColorSource source)
{
    std::lock_guard<std::mutex> lock(CustomColorMutex());
    g_customColor = std::move(source);
}

std::shared_ptr<KLBackgroundView> KLBackgroundView::BackgroundWithID(
    int backgroundID, const std::shared_ptr<klplatform::HeadlessView>& view, bool scale,
    bool useCustomColor)
{
    if (backgroundID == 0 || !view)
    {
        return nullptr;
    }
    if (useCustomColor)
    {
        // The view shows the module's colour behind everything else, and
        // prints its name.
        if (const auto color = CustomColor())
        {
            std::shared_ptr<WindowColourView> shown;
            for (const auto& subview : view->GetSubviews())
            {
                if (auto existing = std::dynamic_pointer_cast<WindowColourView>(subview))
                {
                    shown = std::move(existing);
                }
            }
            if (!shown)
            {
                shown = std::make_shared<WindowColourView>();
                const WindowFrame bounds = view->GetFrame();
                shown->SetFrame({0, 0, bounds.width, bounds.height});
                shown->SetAutoresizingMask(klplatform::kViewWidthSizable |
                                           klplatform::kViewHeightSizable);
                view->AddSubviewBelowAll(shown);
            }
            shown->SetColour(color->name);
        }
        return nullptr;
    }
    auto background =
        std::make_shared<KLBackgroundView>(view->GetFrame(), backgroundID, scale, false);
    background->Setup();
    view->AddSubviewBelowAll(background);
    return background;
}

KLBackgroundView::KLBackgroundView(const WindowFrame& frame, int backgroundID, bool scale,
                                   bool useCustomColor)
    : HeadlessView("Background"),
      m_backgroundID(backgroundID),
      m_scale(scale),
      m_useCustomColor(useCustomColor)
{
    SetFrame(frame);
}

void KLBackgroundView::Setup()
{
    if (m_backgroundID == 0)
    {
        return;
    }
    SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewHeightSizable);
    // The pictures are built for the frame itself, origin included.
    const WindowFrame frame = GetFrame();
    if (auto main = ViewFor(m_backgroundID, 0, frame, m_scale, m_useCustomColor))
    {
        AddSubview(main);
    }
    if (auto footer = ViewFor(m_backgroundID, 1, frame, false, m_useCustomColor))
    {
        const WindowFrame footerFrame = footer->GetFrame();
        {
            const auto lock = ViewTreeLock();
            m_footerHeight = static_cast<float>(footerFrame.y + footerFrame.height);
        }
        AddSubview(footer);
    }
}

std::string KLBackgroundView::BackgroundNameFor(int backgroundID)
{
    const auto* pictures = PicturesFor(backgroundID);
    return pictures ? pictures->background : "";
}

std::string KLBackgroundView::FooterNameFor(int backgroundID)
{
    const auto* pictures = PicturesFor(backgroundID);
    return pictures ? pictures->footer : "";
}

std::shared_ptr<ImageView> KLBackgroundView::ViewFor(int backgroundID, int type, WindowFrame rect,
                                                     bool scale, bool useCustomColor)
{
    if (backgroundID == 0)
    {
        return nullptr;
    }
    std::string name;
    double inset = 0;
    double offset = 0;
    if (type == 1)
    {
        name = FooterNameFor(backgroundID);
        inset = kFooterInset;
        offset = kFooterOffset;
    }
    else if (type == 0)
    {
        name = BackgroundNameFor(backgroundID);
    }
    ImageRef image = name.empty() ? ImageRef{} : ProductImageNamed(name);
    if (useCustomColor && image)
    {
        // Tinting keeps the picture's size; the tinted picture carries the
        // colour's name (the picture itself comes from the image functions).
        if (const auto color = CustomColor())
        {
            // A colour of the module's own has no name: it is the one the
            // module gives the window background.
            image.name += " tinted " + (color->name.empty()
                                            ? std::string("KLColorDefaultWindowBackgroundColor")
                                            : color->name);
        }
    }
    if (!image)
    {
        return nullptr;
    }
    if (!scale)
    {
        rect.height = image.height;
    }
    rect.y += offset;
    rect.x += inset;
    rect.width -= 2 * inset;
    auto view = std::make_shared<StretchedImageView>(std::move(image));
    view->SetFrame(rect);
    view->SetAutoresizingMask(scale ? klplatform::kViewWidthSizable | klplatform::kViewHeightSizable
                                    : klplatform::kViewWidthSizable);
    return view;
}

int KLBackgroundView::GetBackgroundID() const
{
    const auto lock = ViewTreeLock();
    return m_backgroundID;
}

float KLBackgroundView::GetFooterHeight() const
{
    const auto lock = ViewTreeLock();
    return m_footerHeight;
}

std::optional<std::pair<std::string, std::string>> KLBackgroundView::PrintedLine() const
{
    const auto lock = ViewTreeLock();
    std::ostringstream value;
    value << "ID " << m_backgroundID << ", footer " << m_footerHeight;
    return std::make_pair(GetKind(), value.str());
}

}  // namespace klgui
