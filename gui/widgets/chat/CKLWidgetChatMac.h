#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/widgets/MacWidget.h"
#include "gui/widgets/chat/IKLWidgetChat.h"
#include "gui/widgets/chat/KLWidgetChatMediator.h"

namespace klgui
{

// The session chat widget (type 1) of this program: the platform part of
// IKLWidgetChat over its box (KLWidgetChatViewController). It prints lines
// into the transcript with a header line "<sender> (<HH:mm>)" whenever the
// sender or addressees change, the first line comes or more than 120 s
// passed since the last line; it keeps the addressee entries of the box's
// pop-up, and sends what the user typed to the chosen addressees, echoing
// the line only when a command left (a line that could not be sent gets a
// note instead).
//
// Threads: PrintMessage, UpdateParticipantList and SelectChatPartner come
// from the session threads and the event hub's; every box change, the last
// header, the last message time and the entries live on the main thread
// (posted work holds the widget). SendChatMessage runs on the main thread.
class CKLWidgetChatMac : public MacWidget<IKLWidgetChat, KLWidgetChatMediator>
{
public:
    static constexpr int kResizeMode = 3;
    // The header colour of the own lines (0xRRGGBB).
    static constexpr int kOwnColour = 0x00B357;
    // Show flags of a printed line: expand, flash when just expanded or
    // when hidden.
    static constexpr int kPrintShowFlags = 25;
    // A header line comes back after this long without a line.
    static constexpr std::chrono::seconds kHeaderInterval{120};
    // Right subject and bits of the meeting chat.
    static constexpr std::uint32_t kChatRightSubject = 5;
    static constexpr std::uint32_t kChatRightBits = 2;
    // The header menu's entry that lets participants chat with everyone.
    static constexpr std::uint32_t kMenuChatWithEveryone = 1;

    using Clock = std::function<std::chrono::system_clock::time_point()>;

    CKLWidgetChatMac(std::weak_ptr<IControl> control, bool collapsed);

    // The time lines are stamped with (tests move their own).
    void SetClock(Clock clock);

    // The typed text to the chosen addressees; false (and nothing is
    // printed) without an addressee or text; false with a note in the
    // transcript when no command left.
    bool SendChatMessage(const std::wstring& text);
    using IKLWidgetChat::SendChatMessage;
    // The entry chosen in the box, else kind 0 without participants.
    klshared::ChatRecipients GetSelectedRecipients() const;
    bool IsChatAllowed() const;
    // The header colour's catalogue name for a 0xRRGGBB value.
    static std::string ColourName(int colour);

    void Activate() override { SetFocus(); }
    void SetFocus() override;
    std::vector<WidgetMenuEntry> GetMenuItems() const override;
    void OnWidgetMenuItem(std::uint32_t identifier) override;

    void UpdateParticipantList() override;
    void SelectChatPartner(const klhelper::ParticipantIdentifier& participant) override;
    void PrintMessage(const std::wstring& text, const std::wstring& header, int colour) override;

    // The addressee entries as the box shows them (main thread; tests).
    std::vector<klshared::ChatRecipients> GetEntries() const { return m_entries; }

private:
    std::shared_ptr<CKLWidgetChatMac> SharedSelf() const;
    std::shared_ptr<KLWidgetChatViewController> ChatViewController() const;
    // Runs `work` on the main thread: at once there, else queued; at once
    // without a main thread (a tool or a test without a loop).
    void RebuildEntries();
    void PrintOnMainThread(const std::wstring& text, const std::wstring& header, int colour);
    void ToggleChatWithEveryone();

    Clock m_clock;
    // Main thread only.
    std::wstring m_lastHeader;
    std::optional<std::chrono::system_clock::time_point> m_lastMessageTime;
    std::vector<klshared::ChatRecipients> m_entries;
    // A question of the toggle while it is open.
    std::shared_ptr<klshared::IMessageBox> m_question;
};

}  // namespace klgui
