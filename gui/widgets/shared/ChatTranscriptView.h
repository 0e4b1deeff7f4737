#pragma once

#include <memory>
#include <string>

#include "platform/application/windows/views/ContainerViews.h"

namespace klgui
{

// The history of a text chat: a read-only text that only grows, each
// appended piece in a colour of its own, kept as rows of coloured runs (a
// row per line of the text, the pieces of one line side by side). A run
// prints as "<label>: <text>", so a history prints the pieces as they
// arrived; a desktop view draws each run in its colour and keeps the end in
// view while it was there.
//
// Threads: the main thread for changes (as every view); any thread reads.
class ChatTranscriptView : public klplatform::ScrollAreaView
{
public:
    explicit ChatTranscriptView(std::string name = "");

    // Appends `text` at the end: its line breaks end the current row, so the
    // next piece starts a new one; an empty piece of a line shows nothing.
    // Each line of the piece shows as ShownChatPiece makes it: cut at the
    // line limit and with its directional controls isolated.
    // `colour` is a name of the colour catalogue (empty: the text colour);
    // `label` names the pieces in the printed form.
    void Append(const std::string& text, const std::string& colour, const std::string& label);
    // Everything shown so far, line breaks included.
    std::string GetText() const;
    bool IsEmpty() const;
    // The number of rows shown (a row ended by a line break with nothing
    // after it counts; the open one only when it shows something).
    std::size_t GetRowCount() const;

private:
    const std::shared_ptr<klplatform::StackView> m_rows;
    std::shared_ptr<klplatform::StackView> m_openRow;
    std::string m_text;
};

}  // namespace klgui
