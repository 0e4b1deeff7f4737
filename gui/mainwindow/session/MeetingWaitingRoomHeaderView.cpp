#include "gui/mainwindow/session/MeetingWaitingRoomHeaderView.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <mutex>
#include <sstream>

#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{
namespace
{

// The pictures of the laid-out header; their sizes are the artwork's.
const klplatform::ImageRef kStandardLogo = {"waitingroom_logo", 580, 126};
const klplatform::ImageRef kStandardBackground = {"waitingroom_logo_stretch", 1, 126};

std::mutex& BrandingMutex()
{
    static std::mutex mutex;
    return mutex;
}

MeetingWaitingRoomHeaderView::BrandingSource& Source()
{
    static MeetingWaitingRoomHeaderView::BrandingSource source;
    return source;
}

MeetingWaitingRoomHeaderView::Branding CurrentBranding()
{
    MeetingWaitingRoomHeaderView::BrandingSource source;
    {
        std::lock_guard<std::mutex> lock(BrandingMutex());
        source = Source();
    }
    return source ? source() : MeetingWaitingRoomHeaderView::Branding{};
}

// The smallest rectangle of whole points around the rectangle.
klplatform::WindowFrame Integral(const klplatform::WindowFrame& frame)
{
    const double left = std::floor(frame.x);
    const double bottom = std::floor(frame.y);
    return {left, bottom, std::ceil(frame.x + frame.width) - left,
            std::ceil(frame.y + frame.height) - bottom};
}

std::string HexColor(const Color& color)
{
    std::ostringstream text;
    text << "#" << std::hex << std::setfill('0');
    for (const int channel : {color.red, color.green, color.blue})
    {
        text << std::setw(2) << channel;
    }
    return text.str();
}

}  // namespace

void MeetingWaitingRoomHeaderView::SetBrandingSource(BrandingSource source)
{
    std::lock_guard<std::mutex> lock(BrandingMutex());
    Source() = std::move(source);
}

MeetingWaitingRoomHeaderView::MeetingWaitingRoomHeaderView(const klplatform::WindowFrame& frame)
    : HeadlessView("Header"), m_logo(kStandardLogo), m_background(kStandardBackground)
{
    HeadlessView::SetFrame(frame);
}

void MeetingWaitingRoomHeaderView::Build()
{
    klplatform::ImageRef background;
    klplatform::ImageRef logo;
    {
        const auto lock = ViewTreeLock();
        background = m_background;
        logo = m_logo;
    }
    m_backgroundView = std::make_shared<klplatform::ImageView>(background);
    m_logoView = std::make_shared<klplatform::ImageView>(logo);
    AddSubview(m_backgroundView);
    AddSubview(m_logoView);
    PlacePictures();
}

void MeetingWaitingRoomHeaderView::SetFrame(const klplatform::WindowFrame& frame)
{
    HeadlessView::SetFrame(frame);
    PlacePictures();
}

void MeetingWaitingRoomHeaderView::PlacePictures()
{
    if (!m_backgroundView || !m_logoView)
    {
        return;
    }
    bool colourBackground = false;
    klplatform::ImageRef logo;
    std::string backgroundPicture;
    klplatform::WindowFrame backgroundFrame;
    klplatform::WindowFrame logoFrame;
    {
        const auto lock = ViewTreeLock();
        // A module's own background colour is no picture of the catalogue;
        // the window's background shows there.
        colourBackground = m_background.name.rfind("color ", 0) == 0;
        logo = m_logo;
        backgroundPicture = colourBackground ? "" : m_background.name;
        for (const DrawnImage& each : DrawRect())
        {
            if (each.image == m_logo)
            {
                // The whole logo, moved left by the cut part.
                logoFrame = {each.destination.x - each.source.x, each.destination.y, m_logo.width,
                             m_logo.height};
            }
            else
            {
                backgroundFrame = each.destination;
            }
        }
    }
    m_backgroundView->SetHidden(colourBackground);
    m_backgroundView->SetPicture(backgroundPicture);
    m_backgroundView->SetFrame(backgroundFrame);
    m_logoView->SetPicture(logo.name);
    m_logoView->SetFrame(logoFrame);
}

void MeetingWaitingRoomHeaderView::AwakeFromNib()
{
    const klplatform::WindowFrame laidOut = GetFrame();
    {
        const auto lock = ViewTreeLock();
        m_initialViewFrame = laidOut;
    }
    const Branding branding = CurrentBranding();
    const bool customLogo = branding.hasCustomProperties && !branding.isStandardLogo;
    double height = 0;
    {
        const auto lock = ViewTreeLock();
        if (customLogo && branding.logo)
        {
            m_logo = branding.logo;
        }
        m_standardLogo = !customLogo;
        height = std::clamp(m_logo.height, kMinimumHeight, kMaximumHeight);
    }
    klplatform::WindowFrame frame = GetFrame();
    const double delta = frame.height - height;
    if (delta != 0)
    {
        // The top edge stays; the window loses as much height, its origin
        // kept.
        frame.height -= delta;
        frame.y += delta;
        SetFrame(frame);
        if (const auto window = GetWindow())
        {
            klplatform::WindowFrame windowFrame = window->GetFrame();
            windowFrame.height -= delta;
            window->SetFrame(windowFrame);
            // The content shrank from the top; a header pinned to the top
            // goes down with it (the window's content does not lay out its
            // subviews itself).
            if (GetAutoresizingMask() & klplatform::kViewMinYMargin)
            {
                SetFrameOrigin(frame.x, frame.y - delta);
            }
        }
        frame = GetFrame();
    }
    {
        const auto lock = ViewTreeLock();
        if (m_logo.height > frame.height && m_logo.height > 0)
        {
            const double factor = frame.height / m_logo.height;
            m_logo.width *= factor;
            m_logo.height *= factor;
        }
        if (customLogo)
        {
            const Color color =
                branding.backgroundColor.value_or(Color{"white", 255, 255, 255, 255});
            m_background = {"color " + HexColor(color), 1, frame.height};
        }
    }
    PlacePictures();
    StateChanged();
}

std::vector<MeetingWaitingRoomHeaderView::DrawnImage> MeetingWaitingRoomHeaderView::DrawRect() const
{
    const auto lock = ViewTreeLock();
    const klplatform::WindowFrame bounds = GetFrame();
    const double margin = (bounds.width - m_initialViewFrame.width) * 0.5;
    const double anchor = m_standardLogo ? kStandardLogoAnchor : 0;
    const double cut = m_standardLogo ? std::max(0.0, kStandardLogoAnchor - margin) : 0;

    std::vector<DrawnImage> drawn;
    const klplatform::WindowFrame backgroundRect =
        Integral({0, 0, bounds.width, m_background.height});
    if (backgroundRect.width > 0 && backgroundRect.height > 0)
    {
        drawn.push_back(
            {m_background, {0, 0, m_background.width, m_background.height}, backgroundRect});
    }
    const double width = m_logo.width - cut;
    const double x = anchor > margin ? 0 : margin - anchor;
    const double y = (bounds.height - m_logo.height) * 0.5;
    drawn.push_back(
        {m_logo, {cut, 0, width, m_logo.height}, Integral({x, y, width, m_logo.height})});
    return drawn;
}

std::optional<std::pair<std::string, std::string>> MeetingWaitingRoomHeaderView::PrintedLine() const
{
    const auto lock = ViewTreeLock();
    std::ostringstream value;
    std::string separator;
    for (const DrawnImage& each : DrawRect())
    {
        const bool isLogo = each.image == m_logo;
        value << separator << (isLogo ? "logo " : "background ") << each.image.name << " "
              << each.destination.width << "x" << each.destination.height;
        if (isLogo)
        {
            value << " at " << each.destination.x << "," << each.destination.y << " cut "
                  << each.source.x;
        }
        separator = ", ";
    }
    return std::make_pair(GetKind(), value.str());
}

}  // namespace klgui
