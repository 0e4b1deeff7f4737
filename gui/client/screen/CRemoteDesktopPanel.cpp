#include "gui/client/screen/CRemoteDesktopPanel.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "app/dispatch/MainThreadDispatcher.h"
#include "app/events/NotificationCenter.h"
#include "codec/bitmap/BitmapDepthConversion.h"
#include "codec/bitmap/BitmapHelper.h"
#include "codec/bitmap/CBitmapBuffer.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/RemoteScreenCommands.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/controller/ObservableValue.h"
#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/client/screen/RemoteCursor.h"
#include "gui/client/screen/VideoFrameNotifications.h"
#include "gui/client/screen/view/ClientViewMediator.h"
#include "gui/client/window/tabs/ClientTabBase.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/whiteboard/CRenderCommandGenerator.h"
#include "gui/widgets/whiteboard/IKLWidgetWhiteboard.h"
#include "gui/widgets/whiteboard/ToolProperties.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"

namespace klgui
{
namespace
{
namespace remotepoint = klshared::remotescreen::point;

constexpr std::uint8_t kMouseCommandType = 4;
constexpr std::uint8_t kKeyboardResetType = 8;
constexpr std::uint8_t kMouseParamButtons = 0;
constexpr std::uint8_t kMouseParamX = 1;
constexpr std::uint8_t kMouseParamY = 2;
constexpr std::uint8_t kMouseParamWheel = 3;
constexpr std::uint8_t kMouseParamHorizontal = 4;
constexpr std::uint8_t kKeyboardResetParam = 5;
constexpr std::uint32_t kWindowSelectedSessionValue = 55;
constexpr int kLeftButton = 1;
// The keys a whiteboard text reads specially (the window system's key
// codes).
constexpr std::uint16_t kReturnKeyCode = 36;
constexpr std::uint16_t kEnterKeyCode = 76;
constexpr std::uint16_t kBackspaceKeyCode = 51;
constexpr std::uint32_t kRemoteControlConnectionMode = 1;

}  // namespace

bool CRemoteDesktopPanel::IsAcceptableGeometry(std::uint32_t width, std::uint32_t height,
                                               std::uint32_t bitsPerPixel)
{
    static constexpr std::uint32_t kDepths[] = {1, 4, 8, 16, 24, 32};
    return width >= 1 && width <= kMaxScreenSide && height >= 1 && height <= kMaxScreenSide &&
           std::find(std::begin(kDepths), std::end(kDepths), bitsPerPixel) != std::end(kDepths);
}

CRemoteDesktopPanel::CRemoteDesktopPanel(std::weak_ptr<CClient> client)
    : m_client(std::move(client))
{
}

CRemoteDesktopPanel::~CRemoteDesktopPanel() = default;

CRemoteDesktopPanel::BitmapPtr CRemoteDesktopPanel::GetBitmapBuffer() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_displayBitmap;
}

bool CRemoteDesktopPanel::MakeNewBitmap(std::uint32_t width, std::uint32_t height,
                                        std::uint32_t bitsPerPixel,
                                        const klhelper::ByteArrayTuple& palette)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!IsAcceptableGeometry(width, height, bitsPerPixel))
    {
        klhelper::Log(klhelper::LogFormat(L"CRemoteDesktopPanel: display parameters %1%x%2%x%3% "
                                          L"dropped: no screen has that geometry") %
                          width % height % bitsPerPixel,
                      klhelper::LogLevelWarning);
        return false;
    }
    const auto makeBitmap = [&]
    {
        // The aligned allocator chooses the stride; sizes are checked in 64
        // bits by the buffer itself.
        auto bitmap = std::make_shared<klshared::CBitmapBuffer>(
            width, height, bitsPerPixel, 0, klshared::Dimensions{width, height},
            klshared::CBitmapBuffer::ColorFormat::Default);
        std::memset(bitmap->GetData(), 0, bitmap->GetSize());
        return bitmap;
    };
    try
    {
        BitmapPtr decode = makeBitmap();
        BitmapPtr display = makeBitmap();
        m_decodeBitmap = std::move(decode);
        m_displayBitmap = std::move(display);
    }
    catch (const std::bad_alloc&)
    {
        klhelper::Log(klhelper::LogFormat(L"CRemoteDesktopPanel: no memory for a %1%x%2%x%3% "
                                          L"screen") %
                          width % height % bitsPerPixel,
                      klhelper::LogLevelError);
        return false;
    }
    catch (const std::exception& error)
    {
        klhelper::Log(klhelper::LogFormat(L"CRemoteDesktopPanel: no %1%x%2%x%3% screen: %4%") %
                          width % height % bitsPerPixel % error.what(),
                      klhelper::LogLevelError);
        return false;
    }
    m_pending.clear();
    m_palette = palette;
    const std::shared_ptr<ClientViewMediator> mediator = GetMediator();
    if (mediator)
    {
        // Still under the buffer mutex: a drawing pass sees the new bitmaps
        // and the processor's new geometry together.
        mediator->DisplayFormatChanged(
            palette, klui::ImageSize{static_cast<double>(width), static_cast<double>(height)},
            bitsPerPixel);
    }
    PostUpdate({ViewRect{0, 0, static_cast<float>(width), static_cast<float>(height)}});
    return true;
}

klhelper::ByteArrayTuple CRemoteDesktopPanel::GetPalette() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_palette;
}

void CRemoteDesktopPanel::Redraw(const CRect& rect, bool flush, bool)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!rect.IsRectEmpty())
    {
        if (const auto remoteDesktop = GetRemoteDesktop())
        {
            const auto height = static_cast<float>(remoteDesktop->GetRemoteScreenSize().height);
            m_pending.push_back(
                ViewRect{static_cast<float>(rect.left), height - static_cast<float>(rect.bottom),
                         static_cast<float>(rect.Width()), static_cast<float>(rect.Height())});
        }
    }
    CopyToDisplayBuffer(rect);
    if (flush)
    {
        std::vector<ViewRect> block;
        block.swap(m_pending);
        PostUpdate(std::move(block));
    }
}

void CRemoteDesktopPanel::PostUpdate(std::vector<ViewRect> rects)
{
    PostToMainThread(
        [handler = m_updateHandler, mediator = GetMediator(), rects = std::move(rects)]
        {
            if (mediator)
            {
                mediator->InvalidateRects(rects);
            }
            if (handler)
            {
                handler(rects);
            }
        });
}

void CRemoteDesktopPanel::CopyToDisplayBuffer(const CRect& rect)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const BitmapPtr display = GetBitmapBuffer();
    const BitmapPtr decode = m_decodeBitmap;
    if (!display || !decode || rect.IsRectEmpty())
    {
        return;
    }
    CRect area(rect.left - kCopyMargin, rect.top - kCopyMargin, rect.right + kCopyMargin,
               rect.bottom + kCopyMargin);
    area.IntersectRect(area, display->GetRect());
    if (area.IsRectEmpty())
    {
        return;
    }
    if (decode->GetBitsPerPixel() == display->GetBitsPerPixel())
    {
        // Below 8 bits a row's ends share their bytes with the neighbours:
        // copying whole bytes takes a few more of the same pixels along.
        const std::uint32_t bpp = display->GetBitsPerPixel();
        if (bpp < 8)
        {
            const std::int32_t perByte = static_cast<std::int32_t>(8 / bpp);
            area.left -= area.left % perByte;
            area.right = std::min<std::int32_t>(static_cast<std::int32_t>(display->GetWidth()),
                                                (area.right + perByte - 1) / perByte * perByte);
        }
        klshared::BitmapHelper::CopyBetweenBitmaps(*decode, *display, CPoint(area.left, area.top),
                                                   area);
        return;
    }
    const auto remoteDesktop = GetRemoteDesktop();
    klhelper::ByteArrayTuple palette =
        remoteDesktop ? remoteDesktop->GetPalette() : klhelper::ByteArrayTuple();
    if (display->GetBitsPerPixel() == 32)
    {
        klshared::ExpandBitmapTo32(*decode, *display, area, palette);
    }
    else
    {
        klshared::ReduceBitmapDepth(*decode, *display, area);
    }
}

void CRemoteDesktopPanel::SetUpdateHandler(UpdateHandler handler)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_updateHandler = std::move(handler);
}

void CRemoteDesktopPanel::SetCursor(const std::shared_ptr<RemoteCursor>& cursor)
{
    if (!cursor)
    {
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_cursor = cursor;
    }
    const std::shared_ptr<ClientViewMediator> mediator = GetMediator();
    if (!mediator)
    {
        return;
    }
    const std::shared_ptr<CClient> client = GetClient();
    const auto connectParam = client ? client->GetConnectParam() : nullptr;
    if (connectParam)
    {
        if (auto image = cursor->GetCursor())
        {
            // The local pointer takes the partner's shape only where this
            // side controls the partner.
            mediator->SetCursor(std::move(image),
                                connectParam->GetConnectionMode() == kRemoteControlConnectionMode);
        }
    }
    const RemoteCursor::Position position = cursor->GetCursorPosition();
    mediator->SetCursorPosition(position.x, position.y);
}

std::shared_ptr<RemoteCursor> CRemoteDesktopPanel::GetCursor() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_cursor;
}

void CRemoteDesktopPanel::ForwardMouseEvent(int x, int y, int button, bool pressed,
                                            std::int16_t wheelDelta, bool horizontal)
{
    const std::shared_ptr<CRemoteDesktop> remoteDesktop = GetRemoteDesktop();
    const std::shared_ptr<CClient> client = GetClient();
    if (!client || !remoteDesktop)
    {
        return;
    }
    // Into the partner's virtual desktop: from the top left, in the
    // partner's own pixels, offset by the shown monitor's origin.
    const auto height = static_cast<std::int32_t>(remoteDesktop->GetRemoteScreenSize().height);
    double partnerX = x;
    double partnerY = height - y;
    const double scale = remoteDesktop->GetScalingFactor();
    if (scale > 0)
    {
        partnerX /= scale;
        partnerY /= scale;
    }
    const CRemoteDesktop::Point origin = remoteDesktop->GetScreenOrigin();
    const std::int32_t pointX = static_cast<std::int32_t>(partnerX) + origin.x;
    const std::int32_t pointY = static_cast<std::int32_t>(partnerY) + origin.y;

    ForwardToWhiteboard(client, pointX, pointY, button, pressed);
    const bool inputAllowed = client->IsInputAllowed();
    if (inputAllowed && IsWhiteboardToolSelected())
    {
        return;  // the mouse draws and does not control the partner
    }
    if (client->IsSelectingSingleWindow())
    {
        if (button == kLeftButton)
        {
            std::lock_guard<std::recursive_mutex> lock(m_mouseMutex);
            SendPointCommand(client, remotepoint::kWindowSelectionType, pointX, pointY);
            client->selectingSingleWindow().Set(false);
            if (const auto socket = client->GetPseudoSocket())
            {
                socket->SetSessionValue(kWindowSelectedSessionValue, 1);
            }
        }
        return;
    }
    if (inputAllowed)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mouseMutex);
        m_mouse.wheelDelta = wheelDelta;
        m_mouse.horizontal = horizontal;
        m_mouse.x = pointX;
        m_mouse.y = pointY;
        if (button == 0 && wheelDelta == 0)
        {
            client->WakeClientThread();  // a plain move waits for SendPendingMouseMove
            return;
        }
        if (pressed)
        {
            m_mouse.buttons |= static_cast<std::uint32_t>(button);
        }
        else
        {
            m_mouse.buttons &= ~static_cast<std::uint32_t>(button);
        }
        if (m_mouse.buttons != m_mouse.lastSentButtons || wheelDelta != 0)
        {
            SendMouseCommand();
        }
        return;
    }
    // Without input rights a left event shows this side's pointer to the
    // partner, at most every kMarkerSpacingMilliseconds.
    std::lock_guard<std::recursive_mutex> lock(m_mouseMutex);
    if (button == kLeftButton && Now() - m_mouse.lastSendTime > kMarkerSpacingMilliseconds &&
        client->IsPointerInputAllowed())
    {
        SendPointCommand(client, remotepoint::kPointerMarkerType, pointX, pointY);
    }
}

void CRemoteDesktopPanel::ForwardToWhiteboard(const std::shared_ptr<CClient>& client,
                                              std::int32_t x, std::int32_t y, int button,
                                              bool pressed)
{
    const std::shared_ptr<CRenderCommandGenerator> strokes = client->GetWhiteboardStrokeGenerator();
    if (!strokes || button != kLeftButton || !strokes->IsEnabled() || strokes->GetToolType() == 0)
    {
        return;
    }
    // The stroke's state lives in the last-sent-buttons field, as the
    // mouse commands are not sent while a tool draws.
    std::lock_guard<std::recursive_mutex> lock(m_mouseMutex);
    const std::uint32_t down = pressed ? 1 : 0;
    if (down != m_mouse.lastSentButtons)
    {
        m_mouse.lastSentButtons = down;
        if (pressed)
        {
            strokes->MouseDown(x, y);
        }
        else
        {
            strokes->MouseUp(x, y);
        }
    }
    else if (pressed)
    {
        strokes->MouseDragged(x, y);
    }
}

bool CRemoteDesktopPanel::ForwardKeyToWhiteboard(bool down, std::uint16_t keyCode,
                                                 const std::string& characters)
{
    const std::shared_ptr<CClient> client = GetClient();
    const std::shared_ptr<CRenderCommandGenerator> strokes =
        client ? client->GetWhiteboardStrokeGenerator() : nullptr;
    if (!strokes || !strokes->IsEnabled() ||
        (strokes->GetToolType() != Whiteboard::kText &&
         strokes->GetToolType() != Whiteboard::kTextBubble))
    {
        return false;
    }
    if (!down)
    {
        return true;
    }
    std::wstring text;
    if (keyCode == kReturnKeyCode || keyCode == kEnterKeyCode || characters == "\r" ||
        characters == "\n")
    {
        text = L"\n";
    }
    else if (keyCode == kBackspaceKeyCode || characters == "\x7f" || characters == "\b")
    {
        text = L"\b";
    }
    else
    {
        for (const wchar_t character : klhelper::Utf8ToWString(characters))
        {
            // Tab, escape and the like write nothing into a text.
            if (character >= L' ' && character != L'\x7f')
            {
                text.push_back(character);
            }
        }
    }
    if (!text.empty())
    {
        strokes->KeyDown(text);
    }
    return true;
}

bool CRemoteDesktopPanel::IsWhiteboardToolSelected() const
{
    const std::shared_ptr<CClient> client = GetClient();
    if (!client)
    {
        return false;
    }
    const auto whiteboard = std::dynamic_pointer_cast<IKLWidgetWhiteboard>(
        CWidgetManager::GetInstance()->GetWidget(kWidgetTypeWhiteboard, client));
    return whiteboard && whiteboard->IsToolSelected();
}

bool CRemoteDesktopPanel::SendPendingMouseMove(std::uint32_t intervalMilliseconds)
{
    std::lock_guard<std::recursive_mutex> lock(m_mouseMutex);
    if (!m_moveSendingEnabled || (m_mouse.x == m_mouse.lastSentX && m_mouse.y == m_mouse.lastSentY))
    {
        return false;
    }
    if (Now() - m_mouse.lastSendTime <= intervalMilliseconds)
    {
        return true;
    }
    SendMouseCommand();
    // A session without its controller keeps the position unsent.
    return m_mouse.x != m_mouse.lastSentX || m_mouse.y != m_mouse.lastSentY;
}

void CRemoteDesktopPanel::SendMouseCommand()
{
    const std::shared_ptr<CClient> client = GetClient();
    if (!client)
    {
        return;  // the state stays as it was
    }
    klhelper::BCommand command(kMouseCommandType, client->GetParticipantIdentifier());
    command.AddParamUInt(kMouseParamButtons, m_mouse.buttons);
    command.AddParamUInt(kMouseParamX, static_cast<std::uint32_t>(m_mouse.x));
    command.AddParamUInt(kMouseParamY, static_cast<std::uint32_t>(m_mouse.y));
    // The 16-bit delta sign-extended to 32 bits.
    command.AddParamUInt(kMouseParamWheel,
                         static_cast<std::uint32_t>(static_cast<std::int32_t>(m_mouse.wheelDelta)));
    const std::uint8_t horizontal = m_mouse.horizontal ? 1 : 0;
    command.AddParam(kMouseParamHorizontal, &horizontal, 1);
    client->SendCommand(command);
    m_mouse.wheelDelta = 0;
    m_mouse.horizontal = false;
    m_mouse.lastSentButtons = m_mouse.buttons;
    m_mouse.lastSentX = m_mouse.x;
    m_mouse.lastSentY = m_mouse.y;
    m_mouse.lastSendTime = Now();
}

void CRemoteDesktopPanel::SendPointCommand(const std::shared_ptr<CClient>& client,
                                           std::uint8_t type, std::int32_t x, std::int32_t y)
{
    klhelper::BCommand command(type, client->GetParticipantIdentifier());
    command.AddParamUInt(remotepoint::kParamX, static_cast<std::uint32_t>(x));
    command.AddParamUInt(remotepoint::kParamY, static_cast<std::uint32_t>(y));
    client->SendCommand(command);
    m_mouse.lastSendTime = Now();
}

void CRemoteDesktopPanel::SendKeyboardReset()
{
    const std::shared_ptr<CClient> client = GetClient();
    if (!client || !client->IsInputAllowed())
    {
        return;
    }
    klhelper::BCommand reset(kKeyboardResetType, client->GetParticipantIdentifier());
    reset.AddParamUInt(kKeyboardResetParam, 1);
    client->SendCommand(reset);
}

klshared::KeyCommandBridge* CRemoteDesktopPanel::GetKeyboard() const
{
    const auto remoteDesktop = GetRemoteDesktop();
    return remoteDesktop ? remoteDesktop->GetKeyCommandBridge() : nullptr;
}

void CRemoteDesktopPanel::NewVideoFrame(const std::shared_ptr<klmultimedia::CVideoFrame>& frame,
                                        const std::shared_ptr<klmultimedia::IVideoCodec>& codec,
                                        klhelper::ParticipantIdentifier participant,
                                        bool isPresenter)
{
    // Synchronous: the picture's planes are only valid until we return.
    NotificationCenter::DefaultCenter().Post(kVideoFrameNewFrameNotification,
                                             {{kVideoFrameObjectKey, KLVideoFrame{frame, codec}},
                                              {kVideoFrameIdentifierKey, participant},
                                              {kVideoFrameIsPresenterKey, isPresenter}});
}

void CRemoteDesktopPanel::VideoTerminated(klhelper::ParticipantIdentifier participant)
{
    NotificationCenter::DefaultCenter().Post(kVideoFrameVideoTerminatedNotification,
                                             {{kVideoFrameObjectKey, participant}});
}

void CRemoteDesktopPanel::ShowNotice(int kind, bool show)
{
    using Operation = void (ClientTabBase::*)();
    Operation operation = nullptr;
    switch (kind)
    {
        case 1:
            operation = show ? &ClientTabBase::ShowCannotGrabScreenMessage
                             : &ClientTabBase::HideCannotGrabScreenMessage;
            break;
        case 2:
            operation =
                show ? &ClientTabBase::ShowReconnectWindow : &ClientTabBase::HideReconnectWindow;
            break;
        case 3:
            operation = show ? &ClientTabBase::ShowScreenSharingHiddenMessage
                             : &ClientTabBase::HideScreenSharingHiddenMessage;
            break;
        default:
            return;  // kind 0 (the partner's secure desktop) shows nothing here
    }
    const auto remoteDesktop = GetRemoteDesktop();
    std::shared_ptr<ClientTabBase> tab = remoteDesktop ? remoteDesktop->GetClientTab() : nullptr;
    if (!tab)
    {
        return;
    }
    PostToMainThread([tab = std::move(tab), operation] { ((*tab).*operation)(); });
}

void CRemoteDesktopPanel::SetRemoteDesktop(const std::weak_ptr<CRemoteDesktop>& remoteDesktop)
{
    std::lock_guard<std::mutex> lock(m_linkMutex);
    m_remoteDesktop = remoteDesktop;
}

std::shared_ptr<CRemoteDesktop> CRemoteDesktopPanel::GetRemoteDesktop() const
{
    std::lock_guard<std::mutex> lock(m_linkMutex);
    return m_remoteDesktop.lock();
}

std::shared_ptr<CClient> CRemoteDesktopPanel::GetClient() const
{
    if (auto client = m_client.lock())
    {
        return client;
    }
    const auto remoteDesktop = GetRemoteDesktop();
    return remoteDesktop ? remoteDesktop->GetController() : nullptr;
}

void CRemoteDesktopPanel::SetMediator(const std::weak_ptr<ClientViewMediator>& mediator)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_mediator = mediator;
}

std::shared_ptr<ClientViewMediator> CRemoteDesktopPanel::GetMediator() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_mediator.lock();
}

void CRemoteDesktopPanel::SetMainThreadPoster(MainThreadPoster poster)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_poster = std::move(poster);
}

void CRemoteDesktopPanel::SetTickSource(TickSource ticks)
{
    m_ticks = std::move(ticks);
}

void CRemoteDesktopPanel::PostToMainThread(std::function<void()> work) const
{
    MainThreadPoster poster;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        poster = m_poster;
    }
    if (poster)
    {
        poster(std::move(work));
    }
    else
    {
        MainThreadDispatcher::GetInstance()->Post(work);
    }
}

std::uint32_t CRemoteDesktopPanel::Now() const
{
    return m_ticks ? m_ticks() : static_cast<std::uint32_t>(klhelper::GetTickCount());
}

}  // namespace klgui
