#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/base/WidgetBaseViewController.h"

namespace klplatform
{
class ButtonView;
class EditableFieldView;
class TextView;
}  // namespace klplatform

namespace klgui
{

class AddresseePopUpView;
class ChatTranscriptView;

// The chat widget's box: the transcript, the addressee pop-up "To", the
// field "Message" and the button "Send", which hands the typed text to the
// widget through the mediator.
//
// Printed form, below the box's header: each transcript piece as it
// arrives ("Heading: <sender> (<time>)", "Line: <text>", "Note: <what
// failed>"), "To: <addressee>" (a pop-up while there is a choice, else the
// one addressee), "Message: <typed text>" and "Button Send". The verbs: `set
// <chat> Message <text>`, `press <chat> Send`, `press <chat> To <name>` (or
// `set <chat> To <name>`).
//
// Threads: the main thread.
class KLWidgetChatViewController : public WidgetBaseViewController
{
public:
    static constexpr const char* kViewName = "KLWidgetChatView";
    static constexpr CSize kContentSize{240, 220};
    static constexpr const char* kAddresseeName = "To";
    static constexpr const char* kMessageField = "Message";
    static constexpr const char* kSendButton = "Send";
    static constexpr const char* kHeaderLabel = "Heading";
    static constexpr const char* kMessageLabel = "Line";
    static constexpr const char* kNoteLabel = "Note";

    KLWidgetChatViewController(std::weak_ptr<KLWidgetMediator> mediator, bool resizable,
                               bool expanded);
    ~KLWidgetChatViewController() override;

    // The titles of the addressee entries: the pop-up shows with two or
    // more, Send with at least one; the first entry is chosen.
    void SetParticipantList(std::vector<std::string> titles);
    std::vector<std::string> GetParticipantList() const;
    void SetSelectedParticipantIndex(int index);
    int GetSelectedParticipantIndex() const;
    bool IsParticipantListHidden() const;
    bool IsSendButtonHidden() const;
    // Whether typing and sending are allowed.
    void SetChatAllowed(bool allowed);
    bool IsChatAllowed() const;
    std::string GetMessage() const;
    void SetMessage(const std::string& message);

    // The send action: the typed text to the widget, then the field is
    // cleared.
    void Send();
    void ClearSendText();
    // The message field takes the keyboard while the box is shown.
    void FocusTextField();
    int CountOfParticipants() const;
    // The chosen entry's title; empty without one.
    std::string SelectedName() const;
    // Chooses the first entry of that title; false when there is none.
    bool SelectParticipant(const std::string& name, bool ignoringCase);

    // Appends to the transcript: a line break unless it is empty, the
    // header line (when not empty) in `colour` (a catalogue name), then the
    // text in the message colour.
    void PrintMessage(const std::string& text, const std::string& headerLine,
                      const std::string& colour);
    // A line of the widget's own (a line that could not be sent), in the
    // failure colour.
    void PrintNote(const std::string& text);
    const std::shared_ptr<ChatTranscriptView>& GetTranscript() const { return m_transcript; }

protected:
    void BuildContent(klplatform::HeadlessWindow& window) override;

private:
    void RefreshAddressees();
    void AppendLine();

    const std::shared_ptr<ChatTranscriptView> m_transcript;
    const std::shared_ptr<AddresseePopUpView> m_addressees;
    // The one addressee while there is no choice.
    const std::shared_ptr<klplatform::TextView> m_soleAddressee;
    const std::shared_ptr<klplatform::EditableFieldView> m_messageField;
    const std::shared_ptr<klplatform::ButtonView> m_sendButton;
    std::vector<std::string> m_participantList;
    int m_selectedParticipantIndex = 0;
    bool m_chatAllowed = true;
};

}  // namespace klgui
