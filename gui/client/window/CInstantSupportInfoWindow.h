#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace klgui
{

// The window that an outgoing instant-support login shows while it waits
// for the partner. The login copies its waiting data in, shows the window,
// sets the outcome with SetState and releases it; releasing the last owner
// closes the window. Any thread (the window work goes to the main thread).
class CInstantSupportInfoWindow
{
public:
    virtual ~CInstantSupportInfoWindow() = default;

    // Shows the window; the value is unused.
    virtual void Show(std::uint64_t value) = 0;

    using Factory =
        std::function<std::shared_ptr<CInstantSupportInfoWindow>(const std::wstring&, bool)>;

    // A waiting room with the login's custom text and flag; state true.
    // Defined by the edition layer, which installs it with SetFactory.
    static std::shared_ptr<CInstantSupportInfoWindow> Create(const std::wstring& text,
                                                             bool useStandardText);

    // The login sits below the layer that owns the windows: that layer
    // installs its factory here at start-up (empty removes it). Any thread.
    static void SetFactory(Factory factory);
    // The installed factory's window; null (logged) without a factory.
    static std::shared_ptr<CInstantSupportInfoWindow> CreateInstalled(const std::wstring& text,
                                                                      bool useStandardText);

    void SetState(bool state) { m_state = state; }
    bool GetState() const { return m_state; }
    const std::wstring& GetText() const { return m_text; }
    bool UsesStandardText() const { return m_useStandardText; }

protected:
    CInstantSupportInfoWindow() = default;

    // The text the window shows: the custom text unless it is empty or the
    // flag asks for the standard message.
    std::wstring StatusText(const std::wstring& standardText) const
    {
        return !m_useStandardText && !m_text.empty() ? m_text : standardText;
    }

    std::wstring m_text;
    // When false and the text is not empty, the text replaces the standard
    // waiting message.
    bool m_useStandardText = false;
    bool m_state = true;
};

}  // namespace klgui
