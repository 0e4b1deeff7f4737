#pragma once

#include <string>
#include <utility>

namespace klguibackend
{

// The failure record in which the account backend and the chat report what
// went wrong: who raised it, a text for the user and a code. A plain value;
// any thread.
class ErrorCode
{
public:
    enum Category : int
    {
        // Raised by the account backend itself; the codes belong to the
        // login run (1 to 7).
        CategoryBackend = 1,
        // Reported by the server; the code is the server's.
        CategoryServer = 2
    };

    ErrorCode(int code, int category) : m_category(category), m_code(code) {}
    ErrorCode(int code, int category, std::wstring text)
        : m_category(category), m_text(std::move(text)), m_code(code)
    {
    }

    int GetCode() const { return m_code; }
    int GetCategory() const { return m_category; }
    // For the server's failures its own text or the local text of its code;
    // for the backend's the raising operation's text, often empty.
    const std::wstring& GetText() const { return m_text; }
    void SetText(std::wstring text) { m_text = std::move(text); }

private:
    int m_category;
    std::wstring m_text;
    int m_code;
};

}  // namespace klguibackend
