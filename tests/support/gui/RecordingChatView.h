#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/text/TextConversion.h"
#include "gui/contacts/windows/BuddyChatView.h"

namespace kltest
{

// A chat view that keeps what a chat printed into it and lets a test type
// lines, registered as the chat view of one window number while it lives.
// Main thread.
class RecordingChatView : public klgui::BuddyChatView
{
public:
    static std::shared_ptr<RecordingChatView> Register(std::int64_t windowNumber)
    {
        auto view = std::make_shared<RecordingChatView>();
        view->m_windowNumber = windowNumber;
        klgui::RegisterBuddyChatView(windowNumber, view);
        return view;
    }
    ~RecordingChatView() override { klgui::UnregisterBuddyChatView(m_windowNumber); }

    void SetSendMessageBlock(SendMessageBlock block) override { m_block = std::move(block); }
    // "<header>|<message>", the header empty when there is none.
    void PrintMessage(const std::wstring& message,
                      const std::optional<std::wstring>& header) override
    {
        printed.push_back(klhelper::WStringToUtf8(header.value_or(L"")) + "|" +
                          klhelper::WStringToUtf8(message));
    }
    void SetSendEnabled(bool enabled) override { sendEnabled.push_back(enabled); }

    // The person typed a line and pressed send; false when no chat takes it.
    bool Type(const std::string& text)
    {
        if (!m_block)
        {
            return false;
        }
        const SendMessageBlock block = m_block;
        block(klhelper::Utf8ToWString(text));
        return true;
    }
    bool HasSendBlock() const { return static_cast<bool>(m_block); }

    std::vector<std::string> printed;
    std::vector<bool> sendEnabled;

private:
    std::int64_t m_windowNumber = 0;
    SendMessageBlock m_block;
};

}  // namespace kltest
