#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/application/windows/HeadlessWindow.h"

namespace klplatform
{
class CheckBoxView;
class ImageView;
class PixelPictureView;
class TextView;
}  // namespace klplatform

namespace klgui
{

class GuiTimer;
class MessageBoxContent;

// The window of one message box: it fixes the keys (Return on the focus
// button, Escape on the cancel button), runs the count-down, sizes itself
// to the text and the buttons, shows itself floating, modally, as a sheet
// or as a modal sheet, turns a press or the end of the count-down into the
// callbacks and closes once.
//
// Threads: main thread only; the count-down's ticks come from the message
// boxes' timer source on the main loop. Made by the content, which drops it
// when it reports itself closed. Always owned by a shared pointer.
class CMessageBoxController : public std::enable_shared_from_this<CMessageBoxController>
{
public:
    // Layout in points.
    static constexpr double kFirstRightEdge = 10;
    static constexpr double kMinimumTextWidth = 365;
    static constexpr double kNaturalWidthLimit = 500;
    static constexpr double kMinimumTextHeight = 69;
    static constexpr double kTextBottom = 86;
    static constexpr double kTextTopMargin = 20;
    static constexpr double kWindowMargin = 118;
    static constexpr double kNarrowWindowWidth = 483;
    // A button's width: its title's plus 20, at least 90.
    static constexpr double kButtonPadding = 20;
    static constexpr double kMinimumButtonWidth = 90;
    // The icon at the left of the text; the text starts right of it, so that
    // the window's margin (kWindowMargin) holds the icon and both sides.
    static constexpr double kIconSize = 64;
    static constexpr double kIconLeft = 20;
    static constexpr double kTextLeft = 98;
    // The window level of floating windows.
    static constexpr int kFloatingWindowLevel = 3;

    explicit CMessageBoxController(std::shared_ptr<MessageBoxContent> content);
    ~CMessageBoxController();

    void ShowMessageBoxNonBlocking();
    int ShowMessageBoxModal();
    void ShowMessageBoxAsSheetNonBlocking(std::int64_t parentWindow);
    int ShowMessageBoxModalSheet(std::int64_t parentWindow);
    void CloseWindow(int button);
    void ButtonClicked(int button);
    // The content's account picture in the icon's place, or the icon when
    // it has none; nothing before the window is loaded.
    void ShowPicture();

    // The picture of a box whose icon tells that kind: information,
    // critical or warning ("messagebox_information" …).
    static std::string PictureForIconKind(int iconKind);
    // The title of the box's window: its caption, or where it has none of
    // its own (none, or the product's name that the main window carries)
    // what kind of box it is, as its icon and buttons tell: a person tells
    // a box from the window it stands over by its title.
    static std::wstring WindowTitle(const MessageBoxContent& content);

    // 0 until the window is loaded.
    int WindowNumber() const;
    const std::shared_ptr<klplatform::HeadlessWindow>& GetWindow() const { return m_window; }
    klplatform::WindowFrame GetTextFrame() const { return m_textFrame; }

private:
    void LoadWindow();
    void BuildViews();
    void PlaceViews();
    void StartTimer();
    void ArmTimer();
    void TimerFired();
    void RefreshWindow();
    double LayoutButtons() const;
    void LayoutText(double minimumWidth);
    void LayoutWindow();
    int RunModal();

    const std::shared_ptr<MessageBoxContent> m_content;
    std::shared_ptr<klplatform::HeadlessWindow> m_window;
    klplatform::WindowFrame m_textFrame;
    std::shared_ptr<klplatform::ImageView> m_icon;
    std::shared_ptr<klplatform::PixelPictureView> m_accountPicture;
    std::shared_ptr<klplatform::TextView> m_message;
    std::shared_ptr<klplatform::CheckBoxView> m_suppression;
    std::shared_ptr<klplatform::CheckBoxView> m_option;
    std::unique_ptr<GuiTimer> m_timer;
    long m_timerElapsedSeconds = 0;
    bool m_modal = false;
    std::optional<int> m_modalResult;
};

}  // namespace klgui
