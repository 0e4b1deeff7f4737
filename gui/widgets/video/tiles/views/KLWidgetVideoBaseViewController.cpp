/*
 * Builds a tile's view tree once, in the constructor, and then keeps it in step with whichever
 * model is set. SetRepresentedObject moves the observation from the old model to the new one and
 * refreshes everything; later model changes arrive in ModelPropertyChanged, which redraws the part
 * concerned and the state line. Sizes flow two ways: ConstrainSizeToAspectRatio tells a caller how
 * large the tile may be, and LayoutContents fits the picture into the frame the root view was
 * given. A changed aspect ratio only posts a resize request.
 */
#include "gui/widgets/video/tiles/views/KLWidgetVideoBaseViewController.h"

#include <algorithm>
#include <utility>

#include "app/events/NotificationCenter.h"
#include "core/text/TextConversion.h"
#include "gui/widgets/base/WidgetMainThread.h"
#include "gui/widgets/video/tiles/views/KLWidgetVideoBackgroundView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace klgui
{

// The participant's picture of a tile: drawn as an account picture, but
// its line is the tile's own (the printed state says what shows).
class KLWidgetVideoParticipantPictureView : public klplatform::PixelPictureView
{
public:
    std::optional<std::pair<std::string, std::string>> PrintedLine() const override
    {
        return std::nullopt;
    }
};

// The tile's printed line of its state; the desktop shows that state in
// pictures (the video or the participant's picture, the controls, the
// state's icon) instead of words.
class KLWidgetVideoTileLine : public klplatform::TextView
{
public:
    KLWidgetVideoTileLine()
        : TextView(KLWidgetVideoBaseViewController::kTileLabel, "", klplatform::TextStyle::Caption)
    {
    }

    void Describe(klplatform::ViewDescription& description) const override
    {
        TextView::Describe(description);
        // Only the description is marked hidden; the view itself keeps its place in the tile and
        // its text.
        description.hidden = true;
    }
};

namespace video_tile_view
{

constexpr double kStateIconSize = 16;
constexpr int kPictureResizing = klplatform::kViewWidthSizable | klplatform::kViewHeightSizable;

}  // namespace video_tile_view

KLWidgetVideoBaseViewController::KLWidgetVideoBaseViewController()
    : m_root(std::make_shared<KLWidgetVideoBackgroundView>()),
      m_picture(std::make_shared<klplatform::HeadlessView>()),
      m_backgroundImage(std::make_shared<KLWidgetVideoParticipantPictureView>()),
      m_nameBand(std::make_shared<klplatform::ColourBoxView>("", kNameBandColour)),
      m_nameField(std::make_shared<klplatform::TextView>("", "", klplatform::TextStyle::Body)),
      m_line(std::make_shared<KLWidgetVideoTileLine>()),
      m_stateIcon(std::make_shared<klplatform::ImageView>("", "", video_tile_view::kStateIconSize,
                                                          video_tile_view::kStateIconSize)),
      m_notificationObject(std::make_shared<int>(0))
{
    // Drawn in this order: the name lies over the picture, as meeting tools
    // show it.
    m_picture->AddSubview(m_backgroundImage);
    m_picture->AddSubview(m_nameBand);
    m_picture->AddSubview(m_nameField);
    // Where the tile has less room than its picture asks for, the picture
    // gives way and the name stays on its lower edge.
    m_backgroundImage->SetAutoresizingMask(video_tile_view::kPictureResizing);
    // Frames count upwards from the lower edge, so the flexible margin is the one above the band:
    // when the picture's height changes, band and name keep their height and their distance from
    // the bottom.
    m_nameBand->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewMaxYMargin);
    m_nameField->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewMaxYMargin);
    // Gives the views the initial 160 by 120 size, before any frame or model is known.
    PlacePicture(m_pictureSize.first, m_pictureSize.second);
    m_root->AddArranged(m_picture, klplatform::ViewAlignment::Fill);
    m_root->AddArranged(m_line, klplatform::ViewAlignment::Centre);
    m_root->AddArranged(m_stateIcon, klplatform::ViewAlignment::Centre);
    m_stateIcon->SetHidden(true);
    m_nameField->SetAlignment(klplatform::ViewAlignment::Leading);
    m_nameField->SetTextColour(kNameColour);
    m_nameField->SetElides(true);
    m_line->SetAlignment(klplatform::ViewAlignment::Centre);
    m_line->SetTextColour(kStateColour);
}

// The model is shared and may outlive this controller, so the observer is taken off here.
KLWidgetVideoBaseViewController::~KLWidgetVideoBaseViewController()
{
    if (m_model)
    {
        m_model->StopObserving(m_observer);
    }
}

// The controller must already be owned by a shared_ptr when this is called. Setting the model it
// already has does nothing, so there is never a second observer for the same model.
void KLWidgetVideoBaseViewController::SetRepresentedObject(std::shared_ptr<KLWidgetVideoBase> model)
{
    if (model == m_model)
    {
        return;
    }
    // Done here and not in the constructor, where weak_from_this would still be empty and the root
    // view would never reach its controller.
    m_root->SetViewController(weak_from_this());
    // Held until the end of the call, so the old model is still alive when its observer is removed
    // and when RepresentedObjectChanged receives it.
    const auto previous = std::move(m_model);
    if (previous)
    {
        previous->StopObserving(m_observer);
        m_observer = 0;
    }
    m_model = std::move(model);
    if (m_model)
    {
        const std::weak_ptr<KLWidgetVideoBaseViewController> weakSelf = weak_from_this();
        // The callback captures a weak pointer: a strong one, stored with the model that this
        // controller holds, would be a cycle that keeps both alive.
        m_observer = m_model->Observe(
            [weakSelf](KLWidgetVideoProperty property)
            {
                if (const auto self = weakSelf.lock())
                {
                    self->ModelPropertyChanged(property);
                }
            });
    }
    RepresentedObjectChanged(previous, m_model);
}

std::shared_ptr<klplatform::HeadlessView> KLWidgetVideoBaseViewController::GetView() const
{
    return m_root;
}

// The room on each side of the picture, so callers count it twice. Without details it is 0 and the
// picture may use the full width, apart from kPictureInset.
double KLWidgetVideoBaseViewController::HorizontalInset() const
{
    if (!m_model || !m_model->AreDetailsShown())
    {
        return 0;
    }
    return m_model->IsMiniaturized() ? 3 : 2;
}

// Height kept free below the picture for the rest of the tile, 27 with details shown and 0
// without.
double KLWidgetVideoBaseViewController::VideoSpacing() const
{
    return m_model && m_model->AreDetailsShown() ? 27 : 0;
}

double KLWidgetVideoBaseViewController::VideoControlsInset() const
{
    return m_model && m_model->IsMiniaturized() ? 3 : 12;
}

double KLWidgetVideoBaseViewController::PlaceholderHeight() const
{
    return m_model && m_model->IsMiniaturized() ? 128 : 256;
}

// The picture at its maximum height plus the insets and the spacing. With a content height of 480,
// a ratio of 1.5 and details shown in a tile that is not miniaturized, this is 480 * 1.5 + 4 = 724
// wide and 480 + 27 = 507 high.
KLVideoSize KLWidgetVideoBaseViewController::MaximumVideoSize() const
{
    const double ratio =
        m_model ? m_model->GetAspectRatio() : KLWidgetVideoBase::kDefaultAspectRatio;
    const double height = MaximumContentHeight();
    return {static_cast<float>(height * ratio + 2 * HorizontalInset()),
            static_cast<float>(height + VideoSpacing())};
}

// The ratio holds for the picture alone, so spacing and insets are taken off before scaling and
// added again afterwards. The available size is first cut to MaximumVideoSize.
KLVideoSize KLWidgetVideoBaseViewController::ConstrainSizeToAspectRatio(KLVideoSize available) const
{
    const double ratio =
        m_model ? m_model->GetAspectRatio() : KLWidgetVideoBase::kDefaultAspectRatio;
    const KLVideoSize maximum = MaximumVideoSize();
    const double width = std::min(available.width, maximum.width);
    const double height = std::min(available.height, maximum.height);
    const double inset = 2 * HorizontalInset();
    const double widthForHeight = (height - VideoSpacing()) * ratio + inset;
    // The width is the tighter limit, so the height follows from it. With ratio 1.5, inset 4 in
    // total and spacing 27, an available 400 by 400 would need a width of 373 * 1.5 + 4 = 563.5;
    // the result is 400 wide and 396 / 1.5 + 27 = 291 high.
    if (width < widthForHeight)
    {
        return {static_cast<float>(width),
                static_cast<float>((width - inset) / ratio + VideoSpacing())};
    }
    // The height is the tighter limit. With the same metrics, 700 by 327 gives 300 * 1.5 + 4 = 454
    // by 327.
    return {static_cast<float>(widthForHeight), static_cast<float>(height)};
}

void KLWidgetVideoBaseViewController::SetHideControls(bool hide)
{
    if (hide == m_hideControls)
    {
        return;
    }
    // Remembered even while the tile has no controls; SetControlsView applies it to those set
    // later.
    m_hideControls = hide;
    if (m_controls)
    {
        m_controls->SetHidden(hide);
    }
}

void KLWidgetVideoBaseViewController::LayoutContents()
{
    // The picture takes the tile's width; its height follows the ratio.
    const klplatform::WindowFrame frame = m_root->GetFrame();
    // Before the root has a width, or without a model to give the ratio, the picture keeps the
    // size it was last placed at.
    if (frame.width <= 0 || !m_model)
    {
        return;
    }
    const double inset = HorizontalInset();
    const double pictureWidth = std::max(0.0, frame.width - 2 * inset - 2 * kPictureInset);
    const double ratio = m_model->GetAspectRatio();
    // The height left in the frame caps the one the ratio asks for. With details shown, not
    // miniaturized and ratio 1.5, a frame of 306 by 187 gives a width of 306 - 4 - 2 = 300, which
    // asks for 200, but only 187 - 27 = 160 is left, so the picture is placed at 300 by 160.
    const double pictureHeight =
        std::max(0.0, std::min(frame.height - VideoSpacing(), pictureWidth / ratio));
    PlacePicture(pictureWidth, pictureHeight);
}

void KLWidgetVideoBaseViewController::PlacePicture(double width, double height)
{
    // Never empty: a view without a size is stacked rather than placed, and
    // a desktop view keeps a view where it first found it.
    width = std::max(1.0, width);
    height = std::max(1.0, height);
    // Kept so that a content view set later can be placed at once at the current size.
    m_pictureSize = {width, height};
    // The frames have their origin at the picture's lower left corner.
    for (const auto& view : m_picture->GetSubviews())
    {
        // The participant's picture and the content, if set, fill the whole area; the band and the
        // name get their own frames below.
        if (view != m_nameBand && view != m_nameField)
        {
            view->SetFrame({0, 0, width, height});
        }
    }
    // Normally 16 + 2 * 3 = 22 high, less only when the picture itself is lower. At a width of 160
    // the name then starts at 6 and is 148 wide and 16 high.
    const double band = std::min(height, kNameFieldHeight + 2 * kNameBandPadding);
    m_nameBand->SetFrame({0, 0, width, band});
    m_nameField->SetFrame({2 * kNameBandPadding, kNameBandPadding,
                           std::max(0.0, width - 4 * kNameBandPadding),
                           std::max(0.0, band - 2 * kNameBandPadding)});
}

std::shared_ptr<const klshared::CBitmapBuffer> KLWidgetVideoBaseViewController::CurrentPicture()
    const
{
    return nullptr;
}

void KLWidgetVideoBaseViewController::Clicked()
{
    if (m_model && m_model->IsMiniaturized() && m_model->CanBeMaximized())
    {
        m_model->SetMiniaturized(false);
    }
}

void KLWidgetVideoBaseViewController::SetContentView(
    std::shared_ptr<klplatform::HeadlessView> content)
{
    if (m_content)
    {
        m_content->RemoveFromSuperview();
    }
    m_content = std::move(content);
    if (m_content)
    {
        // Over the participant's picture, under the name, at the picture's
        // size from the start.
        m_picture->AddSubviewAbove(m_content, m_backgroundImage);
        m_content->SetAutoresizingMask(video_tile_view::kPictureResizing);
        // Placed explicitly first because LayoutContents returns early without a frame width or a
        // model, which would leave the new view without a size.
        PlacePicture(m_pictureSize.first, m_pictureSize.second);
        LayoutContents();
    }
}

void KLWidgetVideoBaseViewController::SetControlsView(
    std::shared_ptr<klplatform::HeadlessView> controls)
{
    if (m_controls)
    {
        m_controls->RemoveFromSuperview();
    }
    m_controls = std::move(controls);
    if (m_controls)
    {
        // New controls take over the current hidden state, so replacing them while they are hidden
        // does not make them appear.
        m_controls->SetHidden(m_hideControls);
        m_root->AddArranged(m_controls, klplatform::ViewAlignment::Centre);
    }
}

void KLWidgetVideoBaseViewController::RepresentedObjectChanged(
    const std::shared_ptr<KLWidgetVideoBase>& /*previous*/,
    const std::shared_ptr<KLWidgetVideoBase>& /*model*/)
{
    ShowParticipantImage();
    RefreshLine();
    LayoutContents();
}

// A new ratio does not lay the tile out here: the tile's own size has to change, so a resize is
// requested and the layout follows when the root gets its new frame. The line is refreshed for
// every property, including those that need nothing else, since the state text and icon come from
// virtual methods that may depend on them.
void KLWidgetVideoBaseViewController::ModelPropertyChanged(KLWidgetVideoProperty property)
{
    switch (property)
    {
        case KLWidgetVideoProperty::ParticipantImage:
            ShowParticipantImage();
            break;
        case KLWidgetVideoProperty::AspectRatio:
            PostNeedsResize();
            break;
        case KLWidgetVideoProperty::DetailsShown:
            LayoutContents();
            break;
        default:
            break;
    }
    RefreshLine();
}

void KLWidgetVideoBaseViewController::ShowParticipantImage()
{
    if (!m_model)
    {
        return;
    }
    const auto& image = m_model->GetParticipantImage();
    m_backgroundImage->SetPicture(image.account, image.placeholder, image.pixels);
}

void KLWidgetVideoBaseViewController::RefreshLine()
{
    if (!m_model)
    {
        m_line->SetName(kTileLabel);
        m_line->SetText("");
        m_nameField->SetText("");
        m_nameBand->SetHidden(true);
        m_stateIcon->SetHidden(true);
        return;
    }
    const std::string name = klhelper::WStringToUtf8(m_model->GetName());
    m_nameField->SetText(name);
    // No band without a name to carry.
    const bool onPicture = ShowsNameOnPicture() && !name.empty();
    m_nameBand->SetHidden(!onPicture);
    m_nameField->SetHidden(!onPicture);
    m_line->SetName(std::string(kTileLabel) + " " + name);
    m_line->SetText(StateText());
    const StateIcon icon = CurrentStateIcon();
    m_stateIcon->SetPicture(icon.picture);
    m_stateIcon->SetToolTip(icon.toolTip);
    m_stateIcon->SetHidden(icon.picture.empty());
}

void KLWidgetVideoBaseViewController::PostNeedsResize()
{
    // One request is already queued and stands for this change too.
    if (m_resizePosted)
    {
        return;
    }
    m_resizePosted = true;
    const std::weak_ptr<KLWidgetVideoBaseViewController> weakSelf = weak_from_this();
    PostToWidgetMainThread(
        [weakSelf]
        {
            const auto self = weakSelf.lock();
            if (!self)
            {
                return;
            }
            // Cleared before the notification goes out, so that a ratio change made while it is
            // being handled can queue a new request instead of being swallowed.
            self->m_resizePosted = false;
            NotificationCenter::DefaultCenter().Post(
                kNeedsResizeNotification,
                {{kNotificationObjectKey, self->GetNotificationObject()}});
        });
}

}  // namespace klgui
