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

// The two-factor dialog of the account sign-in. The single-purpose support
// and meeting editions have none of their own: a challenge is asked through
// the Code field of the sign-in window while that window is shown (it
// installs a code asker), and otherwise answered at once as cancelled, so
// that the sign-in ends as a cancelled prompt instead of waiting for ever.
//
// Main thread: asked, installed and removed there.
class TwoFactorAuthDialogOSX
{
public:
    // Takes the challenge's continuation and answers true when it asks the
    // user (it then calls the continuation once, later or at once); false
    // leaves the continuation uncalled for the next asker.
    using CodeAsker = std::function<bool(const TwoFactorAuthCallbackWrapper& callback)>;

    // Hands the continuation to the newest asker that takes it; without
    // one, logs the error and calls it with the code 0, cancelled.
    static void ShowDialog(const TwoFactorAuthCallbackWrapper& callback);

    // The number to remove the asker with.
    static int InstallCodeAsker(CodeAsker asker);
    static void RemoveCodeAsker(int number);
};

}  // namespace klgui
