#include "gui/client/window/controllers/RemoteControlWindowLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace klgui
{
namespace
{

// Room between two status texts, so that each reads as an entry of its own.
constexpr double kStatusSpacing = 10;

// The side of a state's picture in the bar.
constexpr double kStatusPictureSide = 16;

// A status text that a desktop view shows with its caption before the value
// ("Monitor 1 of 1"), as a record's row, and where it has a shorter form for
// the bar, that one; a state with a picture shows the picture alone, its
// caption and value ("Cursor hidden") under the pointer and to a screen
// reader. It prints as the whole text it is.
class StatusTextView final : public klplatform::TextView
{
public:
    using TextView::TextView;

    void SetShown(std::string caption, std::string shown, std::string picture)
    {
        {
            const auto lock = ViewTreeLock();
            if (m_caption == caption && m_shown == shown && m_picture == picture)
            {
                return;
            }
            m_caption = std::move(caption);
            m_shown = std::move(shown);
            m_picture = std::move(picture);
        }
        StateChanged();
    }

    void Describe(klplatform::ViewDescription& description) const override
    {
        TextView::Describe(description);
        if (!m_picture.empty())
        {
            description.kind = klplatform::ViewKind::Image;
            description.toolTip = m_caption + " " + description.text;
            description.text.clear();
            description.picture.normal = m_picture;
            description.pictureWidth = kStatusPictureSide;
            description.pictureHeight = kStatusPictureSide;
            return;
        }
        description.kind = klplatform::ViewKind::Row;
        description.label = m_caption;
        if (!m_shown.empty())
        {
            // The whole text under the pointer.
            description.toolTip = description.text;
            description.text = m_shown;
        }
    }

private:
    std::string m_caption;
    std::string m_shown;
    std::string m_picture;
};

}  // namespace

RemoteControlWindowLayout::RemoteControlWindowLayout(
    const std::shared_ptr<klplatform::HeadlessWindow>& window, std::function<void()> topEdgeEntered)
    : m_statusBar(std::make_shared<klplatform::StackView>(klplatform::StackAxis::Horizontal,
                                                          kStatusSpacing)),
      m_screen(std::make_shared<klplatform::PictureSlotView>()),
      m_topEdge(std::make_shared<klplatform::PointerAreaView>(std::move(topEdgeEntered)))
{
    m_statusBar->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewMaxYMargin);
    m_screen->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewHeightSizable);
    // Below the toolbar (which the toolbar controller may have put there
    // already): the status texts print before the toolbar's line.
    const auto content = window->GetContentView();
    content->AddSubviewBelowAll(m_screen);
    content->AddSubviewBelowAll(m_statusBar);
    // Over the picture, which would take the pointer otherwise.
    m_topEdge->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewMinYMargin);
    m_topEdge->SetHidden(true);
    content->AddSubview(m_topEdge);
    const klplatform::WindowFrame bounds = content->GetFrame();
    Layout(bounds.width, bounds.height, 0);
}

void RemoteControlWindowLayout::SetStatus(const std::string& name, const std::string& caption,
                                          const std::string& text, const std::string& shown)
{
    SetStatus(name, caption, text, shown, std::string());
}

void RemoteControlWindowLayout::SetStatePicture(const std::string& name, const std::string& caption,
                                                const std::string& text, const std::string& picture)
{
    SetStatus(name, caption, text, std::string(), picture);
}

void RemoteControlWindowLayout::SetStatus(const std::string& name, const std::string& caption,
                                          const std::string& text, const std::string& shown,
                                          const std::string& picture)
{
    // The session's threads set the status as the window's labels once were:
    // from any thread.
    std::lock_guard<std::mutex> lock(m_statusesMutex);
    const auto found = std::find_if(m_statuses.begin(), m_statuses.end(),
                                    [&name](const auto& status) { return status.first == name; });
    if (found != m_statuses.end())
    {
        std::static_pointer_cast<StatusTextView>(found->second)->SetShown(caption, shown, picture);
        found->second->SetText(text);
        return;
    }
    auto view = std::make_shared<StatusTextView>(name, text, klplatform::TextStyle::Caption);
    view->SetShown(caption, shown, picture);
    m_statusBar->AddArranged(view, klplatform::ViewAlignment::Centre);
    m_statuses.emplace_back(name, std::move(view));
}

std::optional<std::string> RemoteControlWindowLayout::GetStatus(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_statusesMutex);
    for (const auto& [statusName, view] : m_statuses)
    {
        if (statusName == name)
        {
            return view->GetText();
        }
    }
    return std::nullopt;
}

void RemoteControlWindowLayout::ShowTopEdge(bool shown)
{
    m_topEdge->SetHidden(!shown);
}

void RemoteControlWindowLayout::Layout(double width, double height, double toolbarHeight,
                                       double screenWidth, double screenHeight)
{
    m_statusBar->SetFrame({0, 0, width, kStatusBarHeight});
    m_topEdge->SetFrame({0, std::max(0.0, height - kTopEdgeHeight), width, kTopEdgeHeight});
    const double areaHeight = std::max(0.0, height - kStatusBarHeight - toolbarHeight);
    if (screenWidth <= 0 || screenHeight <= 0)
    {
        m_screen->SetFrame({0, kStatusBarHeight, width, areaHeight});
        return;
    }
    const double shownWidth = std::min(width, screenWidth);
    const double shownHeight = std::min(areaHeight, screenHeight);
    m_screen->SetFrame({std::floor((width - shownWidth) / 2),
                        kStatusBarHeight + std::floor((areaHeight - shownHeight) / 2), shownWidth,
                        shownHeight});
}

}  // namespace klgui
