/*
 * Carries screen-format changes, changed rectangles and recorder-state changes from the recorder's
 * threads to the mediator on the main thread. Each notification captures a weak pointer to the
 * widget, posts a task and looks the mediator up again when the task runs, so a widget destroyed
 * in between turns the task into a no-op. Rectangles wait in a mutex-guarded list until a flush
 * takes them all. A format change can also send a picture-size request to the desktop process, at
 * once or when the box first gets a width. The header menu calls go straight to the view
 * controller.
 */
#include "gui/widgets/backmonitor/CKLWidgetBackmonitorMac.h"

#include <utility>

#include "core/wire/BCommand.h"
#include "core/wire/ipc/IncomingServiceCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "gui/widgets/backmonitor/KLWidgetBackmonitorViewController.h"
#include "gui/widgets/base/WidgetMainThread.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klgui
{
namespace
{
constexpr std::uint8_t kDesktopRequestClass = 2;
}  // namespace

CKLWidgetBackmonitorMac::CKLWidgetBackmonitorMac(std::weak_ptr<IControl> control, bool collapsed)
    : MacWidget(kWidgetTypeBackMonitor, std::move(control), kResizeMode, collapsed)
{
}

// Null when there is no mediator or it is of another type; callers test the result before using
// it.
std::shared_ptr<KLWidgetBackMonitorMediator> CKLWidgetBackmonitorMac::BackMonitorMediator() const
{
    return std::dynamic_pointer_cast<KLWidgetBackMonitorMediator>(GetMediator());
}

void CKLWidgetBackmonitorMac::DesktopFormatChanged(std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t bitsPerPixel, bool /*flag*/,
                                                   bool requestSize)
{
    // The session is read on the calling thread and reduced to values, so the posted task does not
    // keep it alive. The separate flag tells "no session" apart from the ID, which falls back to
    // 0.
    const std::shared_ptr<CServerClientBaseGUI> session = GetSession();
    const std::uint32_t sessionID = session ? session->GetSessionID() : 0;
    const bool hasSession = static_cast<bool>(session);
    const std::weak_ptr<IKLWidget> weak = GetSelfWeak();
    // The best size needs the box, which lives on the main thread.
    PostToWidgetMainThread(
        [weak, width, height, bitsPerPixel, requestSize, sessionID, hasSession]
        {
            const auto self = std::dynamic_pointer_cast<CKLWidgetBackmonitorMac>(weak.lock());
            const auto mediator = self ? self->BackMonitorMediator() : nullptr;
            if (!mediator || !hasSession)
            {
                return;
            }
            // The mediator arrives as an argument instead of being captured. The mediator may
            // store this action, and a captured shared pointer to it would then form a cycle that
            // keeps it alive.
            KLWidgetBackMonitorMediator::DesktopUpdateCallback action =
                [width, height, bitsPerPixel, requestSize,
                 sessionID](KLWidgetBackMonitorMediator& target)
            {
                target.SetImageFormat(width, height, bitsPerPixel);
                if (!requestSize)
                {
                    return;
                }
                // Worked out again each time the action runs, not captured from outside, because a
                // stored action can run later, when the box has a different width.
                const DisplaySize best = target.BestSizeForImageSize(width, height, bitsPerPixel);
                klhelper::BCommand request(kPictureSizeRequestType, kDesktopRequestClass, nullptr);
                const std::uint8_t wanted = 1;
                namespace imagerequest = klhelper::incomingservice::imagerequest;
                request.AddParam(imagerequest::kWanted, &wanted, 1);
                request.AddParamUInt(imagerequest::kWidth, static_cast<std::uint32_t>(best.width));
                request.AddParamUInt(imagerequest::kHeight,
                                     static_cast<std::uint32_t>(best.height));
                request.AddParamUInt(klhelper::ipclink::ParamSessionId, sessionID);
                if (const auto endpoint = klshared::GetSettingsIpcEndpoint())
                {
                    endpoint->SendCommand(request, kDesktopProcessMask);
                }
            };
            const DisplaySize best = mediator->BestSizeForImageSize(width, height, bitsPerPixel);
            // In this case the format is not handed to the mediator yet either, since
            // SetImageFormat is called inside the action.
            if (best.IsZero())
            {
                // No width yet: the action runs when the box gets one.
                mediator->SetDesktopUpdateCallback(std::move(action));
                return;
            }
            // Passed as a copy, because the same action is still run directly below. Without a
            // stored callback nothing is stored here, and the action runs just this once.
            if (mediator->HasDesktopUpdateCallback())
            {
                // The width changes re-send the newest format's request, not
                // the one that waited for a width before it.
                mediator->SetDesktopUpdateCallback(action);
            }
            action(*mediator);
        });
}

// An empty rectangle is not stored, but with `post` set it still triggers a flush of what was
// collected earlier. A caller can therefore add several rectangles with `post` false and send them
// together: two such calls and a third with `post` true give one flush of three rectangles. The
// list is changed under the mutex because the recorder's threads and the main thread both use it.
void CKLWidgetBackmonitorMac::InvalidateRect(const CRect& rect, bool post, bool /*flag*/)
{
    {
        std::lock_guard<std::mutex> lock(m_rectsMutex);
        if (!rect.IsRectEmpty())
        {
            m_pendingRects.push_back(rect);
        }
    }
    if (!post)
    {
        return;
    }
    const std::weak_ptr<IKLWidget> weak = GetSelfWeak();
    PostToWidgetMainThread(
        [weak]
        {
            if (const auto self = std::dynamic_pointer_cast<CKLWidgetBackmonitorMac>(weak.lock()))
            {
                self->FlushRects();
            }
        });
}

// Several flushes may be queued for the same rectangles; the first takes the whole list and the
// later ones find it empty and do nothing. Rectangles taken while there is no mediator are
// dropped, not put back.
void CKLWidgetBackmonitorMac::FlushRects()
{
    std::vector<CRect> rects;
    {
        // Taken out under the mutex and handed on without it: the mediator
        // brings the regions up to date under the recorder's picture lock,
        // which the recorder holds while it adds rectangles here.
        std::lock_guard<std::mutex> lock(m_rectsMutex);
        rects.swap(m_pendingRects);
    }
    if (const auto mediator = BackMonitorMediator(); mediator && !rects.empty())
    {
        mediator->InvalidateRects(rects);
    }
}

void CKLWidgetBackmonitorMac::InvalidateAll()
{
    const std::weak_ptr<IKLWidget> weak = GetSelfWeak();
    // The image's size is the mediator's, read on the main thread.
    PostToWidgetMainThread(
        [weak]
        {
            const auto self = std::dynamic_pointer_cast<CKLWidgetBackmonitorMac>(weak.lock());
            const auto mediator = self ? self->BackMonitorMediator() : nullptr;
            if (!mediator)
            {
                return;
            }
            // For a 1920 by 1080 image this queues the rectangle (0, 0, 1920, 1080).
            // InvalidateRect posts once more, so the flush happens in a later main-thread task,
            // together with whatever has been collected by then.
            const BackMonitorImageFormat format = mediator->GetImageFormat();
            self->InvalidateRect(CRect(0, 0, static_cast<std::int32_t>(format.width),
                                       static_cast<std::int32_t>(format.height)),
                                 true, false);
        });
}

void CKLWidgetBackmonitorMac::SessionRecorderStateChanged()
{
    const std::weak_ptr<IKLWidget> weak = GetSelfWeak();
    PostToWidgetMainThread(
        [weak]
        {
            const auto self = std::dynamic_pointer_cast<CKLWidgetBackmonitorMac>(weak.lock());
            if (const auto mediator = self ? self->BackMonitorMediator() : nullptr)
            {
                mediator->SessionRecorderStateChanged();
            }
        });
}

// The entries come from the view controller on each call; without a mediator or controller the
// menu is empty.
std::vector<WidgetMenuEntry> CKLWidgetBackmonitorMac::GetMenuItems() const
{
    const auto mediator = BackMonitorMediator();
    const auto controller = mediator ? mediator->BackmonitorController() : nullptr;
    return controller ? controller->WidgetMenuItems() : std::vector<WidgetMenuEntry>();
}

void CKLWidgetBackmonitorMac::OnWidgetMenuItem(std::uint32_t identifier)
{
    const auto mediator = BackMonitorMediator();
    if (const auto controller = mediator ? mediator->BackmonitorController() : nullptr)
    {
        controller->MenuItemSelection(identifier);
    }
}

// Returns a copy made under the mutex, so the caller can walk it while other threads keep adding
// rectangles.
std::vector<CRect> CKLWidgetBackmonitorMac::GetPendingRects() const
{
    std::lock_guard<std::mutex> lock(m_rectsMutex);
    return m_pendingRects;
}

}  // namespace klgui
