#pragma once

#include <cstdint>
#include <string>

namespace klhelper
{
class BCommand;
}

namespace klshared
{
class CKLMessageBoxHandler;
}

namespace klgui
{

// The few shapes most of the interface's boxes take. Any thread, as the
// message boxes allow; ShowQuestionMessageBox blocks until the user answers
// (never call it where the main thread must stay free for its own caller).

// A non-modal notice with one OK button, registered with `handler` so that
// it closes when the handler goes away. The title is shown as given (an
// empty title stays empty).
void ShowOkMessageBox(klshared::CKLMessageBoxHandler& handler, const std::wstring& message,
                      const std::wstring& title, int soundType, int iconKind);

// A modal question with the buttons of the two button types (0 for the
// second gives one button); true only when the first button was chosen,
// false for the second and for a box closed without a button.
bool ShowQuestionMessageBox(const std::wstring& message, const std::wstring& title, int buttonType1,
                            int buttonType2);

// The notice for a partner's "feature not supported" command
// (core/wire/session/FeatureNotSupportedCommand.h): the standard text or the
// partner's (empty when absent). Registered with `handler`.
void ShowFeatureNotSupportedMessageBox(klshared::CKLMessageBoxHandler& handler,
                                       const klhelper::BCommand& command);

}  // namespace klgui
