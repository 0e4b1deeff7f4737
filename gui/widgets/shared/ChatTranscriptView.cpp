#include "gui/widgets/shared/ChatTranscriptView.h"

#include <utility>

#include "gui/widgets/shared/ChatShownText.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

ChatTranscriptView::ChatTranscriptView(std::string name)
    : ScrollAreaView(std::move(name)),
      m_rows(std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 2))
{
    // The rows join the transcript with the first piece: a view added here,
    // before a shared pointer owns the transcript, would not know its
    // superview, and its changes would never reach the window.
}

void ChatTranscriptView::Append(const std::string& text, const std::string& colour,
                                const std::string& label)
{
    if (!m_rows->GetSuperview())
    {
        AddSubview(m_rows);
    }
    std::size_t start = 0;
    while (start <= text.size())
    {
        const std::size_t end = text.find('\n', start);
        // The text comes from partners: each line is shown cut and isolated.
        const std::string piece = ShownChatPiece(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        m_text += piece;
        if (end != std::string::npos)
        {
            m_text += '\n';
        }
        if (!piece.empty() || (end != std::string::npos && !m_openRow))
        {
            if (!m_openRow)
            {
                m_openRow =
                    std::make_shared<klplatform::StackView>(klplatform::StackAxis::Horizontal, 0);
                m_rows->AddArranged(m_openRow, klplatform::ViewAlignment::Fill);
            }
            if (!piece.empty())
            {
                auto run = std::make_shared<klplatform::TextView>(label, piece);
                run->SetTextColour(colour);
                run->SetWraps(true);
                run->SetSelectable(true);
                m_openRow->AddArranged(run);
            }
        }
        if (end == std::string::npos)
        {
            break;
        }
        // The line ends here: what follows starts a row of its own.
        m_openRow.reset();
        start = end + 1;
    }
}

std::string ChatTranscriptView::GetText() const
{
    return m_text;
}

bool ChatTranscriptView::IsEmpty() const
{
    return m_text.empty();
}

std::size_t ChatTranscriptView::GetRowCount() const
{
    return m_rows->GetSubviews().size();
}

}  // namespace klgui
