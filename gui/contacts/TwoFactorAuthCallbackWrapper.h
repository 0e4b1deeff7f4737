#pragma once

#include <functional>

namespace klgui
{

// Carries the core's answer to a two-factor challenge (the code, or the
// abort) to the interface code that asks the user. Main thread.
class TwoFactorAuthCallbackWrapper
{
public:
    using Callback = std::function<void(int result, bool abort)>;

    TwoFactorAuthCallbackWrapper() = default;
    explicit TwoFactorAuthCallbackWrapper(Callback callback) : m_callback(std::move(callback)) {}

    // Calls the stored callback; nothing without one.
    void InvokeCallbackWithResult(int result, bool abortChallenge) const
    {
        if (m_callback)
        {
            m_callback(result, abortChallenge);
        }
    }
    Callback GetCallback() const { return m_callback; }
    void SetCallback(Callback callback) { m_callback = std::move(callback); }

private:
    Callback m_callback;
};

// The two-factor dialog of the account sign-in, which the single-purpose
// support and meeting editions never show: asked to, it logs the error and
// calls nothing. Their token sign-in gives its key no prompt, so a server
// that asks for a code there ends the sign-in as failed instead of waiting
// for this dialog.
class TwoFactorAuthDialogOSX
{
public:
    static void ShowDialog(const TwoFactorAuthCallbackWrapper& callback);
};

}  // namespace klgui
