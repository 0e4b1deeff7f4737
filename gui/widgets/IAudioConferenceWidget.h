#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/widgets/base/IKLWidget.h"
#include "session/connect/CConnectParam.h"

namespace klgui
{

// The audio-conference widget (type 2) of a session as the session
// controller feeds it with the telephone conference data the partner sends.
// What the widget shows of it is its own business.
//
// Threads: called on the session's client thread; the widget moves its view
// work to the main thread itself.
class IAudioConferenceWidget : public IKLWidget
{
public:
    // The conference server could not give a session number, or the table
    // of telephone numbers.
    virtual void SessionNumberError() = 0;
    virtual void PhoneTableError() = 0;
    virtual void SetSessionNumber(const std::wstring& sessionNumber) = 0;
    virtual void SetPhoneList(const std::vector<klshared::ConferencePhoneNumber>& list) = 0;
    virtual void SetConferenceText(const std::wstring& text) = 0;
    virtual void SetConferenceMode(std::int32_t mode) = 0;
};

}  // namespace klgui
