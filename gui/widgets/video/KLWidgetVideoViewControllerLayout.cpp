// The video widget's layout and size, and its content as the printer and a
// snapshot show it.
#include "gui/widgets/video/KLWidgetVideoViewController.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <utility>

#include "codec/imaging/PngFile.h"
#include "core/text/TextConversion.h"

#include "gui/widgets/video/KLWidgetVideoMediator.h"

#include "gui/widgets/video/VideoWidgetBoxMeasures.h"

#include "gui/widgets/video/layout/KLVideoCollectionView.h"
#include "gui/widgets/video/layout/KLVideoDockedLayout.h"
#include "gui/widgets/video/layout/KLVideoGridView.h"

#include "gui/widgets/video/layout/KLVideoLayoutView.h"

#include "gui/widgets/video/tiles/KLWidgetVideoLocal.h"

#include "gui/widgets/video/tiles/views/KLWidgetVideoLocalViewController.h"

#include "platform/application/windows/WindowStack.h"

#include "platform/application/windows/views/ContainerViews.h"

#include "platform/application/windows/views/DisplayViews.h"
#include "platform/application/windows/views/SectionHeaderView.h"

namespace klgui
{

namespace video_widget_box
{

// Converts the platform's frame to the float rectangle that the video layout calculates with.
KLVideoRect ScreenVisibleFrame()
{
    const klplatform::WindowFrame frame = klplatform::MainScreenVisibleFrame();
    return {static_cast<float>(frame.x), static_cast<float>(frame.y),
            static_cast<float>(frame.width), static_cast<float>(frame.height)};
}

}  // namespace video_widget_box

using namespace video_widget_box;

// ---- Layout and size.

void KLWidgetVideoViewController::SelectTab(const char* identifier)
{
    // This just records the choice. The views are shown or hidden when RefreshContent next reads
    // it.
    m_selectedTabIdentifier = identifier;
}

// Compares the widget's present state with the copies in m_docked and m_expanded, so that the work
// for a change is done once per change and not at each call.
void KLWidgetVideoViewController::UpdateWidgetSize()
{
    if (IsDocked() != m_docked)
    {
        DockedChanged(IsDocked());
    }
    if (IsExpanded() != m_expanded)
    {
        ExpandedChanged();
    }
    // A docked widget is laid out even if neither state changed, because the tile size depends on
    // the content width, which may have changed by itself.
    if (IsDocked())
    {
        UpdateLayout();
    }
}

void KLWidgetVideoViewController::DockedChanged(bool docked)
{
    // The new state is stored before the layout runs, so an UpdateWidgetSize reached from there
    // would not handle the same change again.
    m_docked = docked;
    UpdateLayout();
    for (const auto& video : m_videos)
    {
        video->SetDetailsShown(!docked);
    }
    // The tile views have to move between the docked strip and the grid, which UpdateLayout alone
    // does not do.
    RefreshContent();
}

void KLWidgetVideoViewController::ExpandedChanged()
{
    // Local cameras follow the widget: they are active while it is expanded and inactive while it
    // is collapsed. After a collapse the UpdateLayout below returns at once.
    m_expanded = IsExpanded();
    for (const auto& local : GetLocalVideos())
    {
        local->SetCameraActive(m_expanded);
    }
    UpdateLayout();
}

void KLWidgetVideoViewController::UpdateLayout()
{
    // A collapsed widget keeps its last tab and content height until it is expanded again.
    if (!IsExpanded())
    {
        return;
    }
    if (m_videos.empty())
    {
        SelectTab(kMessageTab);
        LayoutMessageTab();
    }
    else if (IsDocked())
    {
        SelectTab(kDockedVideosTab);
        LayoutDockedVideos();
    }
    else
    {
        SelectTab(kVideosTab);
        LayoutVideoCall();
    }
}

void KLWidgetVideoViewController::LayoutMessageTab()
{
    // This sets only the stored text and the height. The field receives the text in
    // RefreshContent, so a caller that changes the set of tiles calls that after UpdateLayout.
    m_videoMessage = TranslateStringID(m_sendingAllowed ? L"IDS_VIDEO_PLEASE_CONNECT_CAMERA"
                                                        : L"IDS_VIDEO_NOT_ALLOWED_TO_SEND");
    // Only explicit line breaks count. A text with one break has 1 + 1 = 2 lines, so the field is
    // two line heights tall and the content is that plus the margin.
    const std::size_t lines = 1 + static_cast<std::size_t>(std::count(m_videoMessage.begin(),
                                                                      m_videoMessage.end(), L'\n'));
    const double measured = kMessageLineHeight * static_cast<double>(lines);
    m_messageField->SetFrame({kMessageLabelX, m_messageField->GetFrame().y,
                              GetWidgetContentWidth() + kMessageLabelX, measured});
    ApplyContentHeight(measured + kMessageLabelMargin);
}

void KLWidgetVideoViewController::LayoutVideoCall()
{
    // The layout view arranges the tiles within the size it has; unlike the two other tabs, this
    // one leaves the content height alone.
    m_videoLayoutView->ResizeSubviews();
}

void KLWidgetVideoViewController::LayoutDockedVideos()
{
    // The tiles fill the section's width inside its margins.
    const double width =
        std::max(0.0, GetWidgetContentWidth() - 2 * klplatform::SectionHeaderView::kBodySideInset);
    const KLVideoSize available{static_cast<float>(width),
                                static_cast<float>(GetWidgetContentHeight())};
    // The invite tile is left out, so the number of tiles laid out can be smaller than the size of
    // m_videos.
    const auto docked = GetDockedVideos();
    KLVideoLayout layout;
    layout.SetForcedNumberOfColumns(m_forcedNumberOfColumns);
    layout.SetAspectRatio(GetAspectRatio());
    // The minimum is half the usable width: with 200 available it is 100, which leaves room for
    // two tiles side by side.
    layout.SetMinimumVideoWidth(available.width / 2);
    layout.SetAlgorithm(&KLVideoDockedLayout::Algorithm());
    const KLVideoRect screen = ScreenVisibleFrame();
    const KLVideoLayoutInfo info = layout.VideoLayoutInfoWithContainerSize(
        available, static_cast<std::uint32_t>(docked.size()), screen);
    // The collection view gets the full layout, with its uncapped number of rows. The cap below
    // affects just the section's height.
    m_dockedCollectionView->SetVideoLayoutInfo(info);
    // If the layout has five rows but the screen has room for three at this tile size, the section
    // is made three rows tall.
    const std::uint32_t rows =
        std::min(info.numberOfRows,
                 KLVideoDockedLayout::MaximumNumberOfRowsWithVideoSize(info.videoSize, screen));
    // The section holds the tiles' rows and the bar below them.
    ApplyContentHeight(klplatform::SectionHeaderView::kBodyTopInset +
                       static_cast<double>(info.videoSize.height) * rows + kDockedBarHeight +
                       klplatform::SectionHeaderView::kBodyBottomInset);
}

void KLWidgetVideoViewController::ApplyContentHeight(double height)
{
    // An unchanged height neither sets the size nor posts the notification. This matters because
    // UpdateWidgetSize can run the docked layout more than once in a single call.
    if (std::fabs(height - GetWidgetContentHeight()) < FLT_EPSILON)
    {
        return;
    }
    // The height is set before the notice goes out, so that an observer reading it gets the new
    // value.
    SetWidgetContentHeight(height);
    PostWidgetNotification(kSizeChangedNotification);
}

// Returns the smallest ratio among the tiles, but never less than the default. If the default were
// 1.2, tiles of 1.5 and 1.8 would give 1.5, while tiles of 1.0 and 1.8 would give 1.2. Without
// tiles it is the default.
float KLWidgetVideoViewController::GetAspectRatio() const
{
    float ratio = KLWidgetVideoBase::kDefaultAspectRatio;
    bool any = false;
    float smallest = 0;
    for (const auto& video : m_videos)
    {
        const float tileRatio = video->GetAspectRatio();
        // The flag is needed because smallest starts at 0, which would otherwise win the first
        // comparison and hide the tiles' real ratios.
        smallest = any ? std::min(smallest, tileRatio) : tileRatio;
        any = true;
    }
    return any ? std::max(ratio, smallest) : ratio;
}

CSize KLWidgetVideoViewController::GetMinimumVideoWidgetSize() const
{
    if (IsDocked())
    {
        return GetMinimumWidgetSize();
    }
    // Undocked, the content's minimum is a square of this side with the header's height on top.
    // Collapsed, the height is the header alone while the width stays the same. Fractions are cut
    // off in the conversion.
    const double side = kTilesPerMinimumSide * kGridTileHeight + kMinimumSideExtra;
    return {static_cast<std::int32_t>(side),
            static_cast<std::int32_t>(GetWidgetHeaderHeight() + (IsExpanded() ? side : 0))};
}

// ---- The printed and drawn content.

void KLWidgetVideoViewController::RefreshContent()
{
    // Tiles can be added before the views are built. The calls made until then end here, so the
    // content needs another refresh once it is built.
    if (!m_contentBuilt)
    {
        return;
    }
    // The test for an empty set is needed beside the tab, because UpdateLayout selects no tab
    // while the widget is collapsed.
    const bool message = m_selectedTabIdentifier == kMessageTab || m_videos.empty();
    m_messageField->SetText(klhelper::WStringToUtf8(m_videoMessage));
    m_messageField->SetHidden(!message);
    // Exactly one of the message, the docked strip and the layout view is visible after these
    // lines, since docked is false whenever the message is shown.
    const bool docked = !message && IsDocked();
    m_videoLayoutView->SetHidden(message || docked);
    m_dockedCollectionView->SetHidden(!docked);

    // The tiles shown: in a call the invite tile too, while inviting is
    // offered (the docked strip has the bar's Invite only).
    std::vector<std::shared_ptr<klplatform::HeadlessView>> dockedViews;
    std::vector<KLVideoGridTile> gridTiles;
    // The condition reads as (docked or invite hidden): either one selects the list without the
    // invite tile. Both lists come sorted, so the tiles appear in sort order and not in the order
    // they were added.
    for (const auto& video : docked || m_inviteHidden ? GetDockedVideos() : GetVideos())
    {
        const auto controller = FindTileViewController(video);
        // A tile gets its controller in RegisterAddedVideo; one without a controller has no view
        // to show and is skipped.
        if (!controller)
        {
            continue;
        }
        const auto view = controller->GetView();
        if (docked)
        {
            dockedViews.push_back(view);
        }
        else if (controller != m_maximizedViewController)
        {
            // The grid stores this callback, so it holds the controller weakly and does not keep a
            // removed tile alive. If the controller is gone, the offered size is returned
            // unchanged.
            const std::weak_ptr<KLWidgetVideoBaseViewController> weakController = controller;
            gridTiles.push_back({view, [weakController](KLVideoSize available)
                                 {
                                     const auto tile = weakController.lock();
                                     if (!tile)
                                     {
                                         return available;
                                     }
                                     return tile->ConstrainSizeToAspectRatio(available);
                                 }});
        }
    }
    // The large tile's view is detached first, because that same view may now belong in the strip
    // or the grid.
    for (const auto& view : m_maximizedContentView->GetSubviews())
    {
        view->RemoveFromSuperview();
    }
    // The container going out of use is emptied before the other is filled, so a tile's view is
    // not listed in both at once.
    if (docked)
    {
        m_videoGridView->SetSingleVideoTiles({});
        m_dockedCollectionView->SetItemViews(std::move(dockedViews));
    }
    else
    {
        m_dockedCollectionView->SetItemViews({});
        m_videoGridView->SetSingleVideoTiles(std::move(gridTiles));
        if (m_maximizedViewController &&
            m_maximizedViewController->GetVideoBase()->GetKind() != KLWidgetVideoBase::Kind::Invite)
        {
            m_maximizedContentView->AddArranged(m_maximizedViewController->GetView(),
                                                klplatform::ViewAlignment::Fill);
        }
        m_videoLayoutView->ResizeSubviews();
    }
    RefreshButtons();
}

std::shared_ptr<KLWidgetVideoBase> KLWidgetVideoViewController::TileForSnapshot(
    const std::string& stem) const
{
    // The name is compared with the file name without its folder and extension: for
    // "/tmp/Camera.png" the tile named "Camera" is chosen. If two tiles share the name, the first
    // in sort order wins; if none has it, the first tile is taken. The result is null only when
    // there is no tile besides invites.
    const auto shown = GetDockedVideos();
    for (const auto& video : shown)
    {
        if (klhelper::WStringToUtf8(video->GetName()) == stem)
        {
            return video;
        }
    }
    return shown.empty() ? nullptr : shown.front();
}

bool KLWidgetVideoViewController::WriteTileSnapshot(const std::string& path, std::string& why) const
{
    const auto tile = TileForSnapshot(std::filesystem::path(path).stem().string());
    if (!tile)
    {
        why = "the video widget shows no tile";
        return false;
    }
    const auto controller = FindTileViewController(tile);
    // A tile without a controller is treated like one without a picture. Both end with a reason in
    // why, which names the tile that was picked and so shows when the fallback was used.
    const auto picture = controller ? controller->CurrentPicture() : nullptr;
    if (!picture)
    {
        why = "the tile " + klhelper::WStringToUtf8(tile->GetName()) + " shows no picture";
        return false;
    }
    return klshared::WriteBitmapAsPng(*picture, path, &why);
}

}  // namespace klgui
