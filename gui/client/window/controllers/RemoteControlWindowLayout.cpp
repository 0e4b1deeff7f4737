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

// A status text that a desktop view shows with its caption before the value
// ("Monitor 1 of 1"), as a record's row, and where it has a shorter form for
// the bar, that one; it prints as the whole text it is.
class StatusTextView final : public klplatform::TextView
{
public:
    using TextView::TextView;

    void SetShown(std::string shown)
    {
        {
            const auto lock = ViewTreeLock();
            if (m_shown == shown)
            {
                return;
            }
            m_shown = std::move(shown);
        }
        StateChanged();
    }

    void Describe(klplatform::ViewDescription& description) const override
    {
        TextView::Describe(description);
        description.kind = klplatform::ViewKind::Row;
        description.label = GetName();
        if (!m_shown.empty())
        {
            // The whole text under the pointer.
            description.toolTip = description.text;
            description.text = m_shown;
        }
    }

private:
    std::string m_shown;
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

void RemoteControlWindowLayout::SetStatus(const std::string& name, const std::string& text,
                                          const std::string& shown)
{
    // The session's threads set the status as the window's labels once were:
    // from any thread.
    std::lock_guard<std::mutex> lock(m_statusesMutex);
    const auto found = std::find_if(m_statuses.begin(), m_statuses.end(),
                                    [&name](const auto& status) { return status.first == name; });
    if (found != m_statuses.end())
    {
        std::static_pointer_cast<StatusTextView>(found->second)->SetShown(shown);
        found->second->SetText(text);
        return;
    }
    auto view = std::make_shared<StatusTextView>(name, text, klplatform::TextStyle::Caption);
    view->SetShown(shown);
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
