#pragma once

#include <string>

#include "gui/contacts/account/Account.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

// The light of the contact-list account's state: green signed in, yellow
// on the way, red otherwise. A person reads the state in words in its tool
// tip (and a screen reader as its name); it prints as "<name>: <the words>"
// ("State: signed in as anna@example.test"). Main thread for changes; any
// thread reads (the view tree's lock).
class AccountStateLightView : public klplatform::ImageView
{
public:
    explicit AccountStateLightView(std::string name);

    // The state's light and its words.
    void Show(klguibackend::Account::LoginState state, std::string words);
    // The light's picture of that state.
    static const char* Picture(klguibackend::Account::LoginState state);
    // The named colour of the state's words, as the light.
    static const char* Colour(klguibackend::Account::LoginState state);

protected:
    std::string PrintedValue() const override;
};

}  // namespace klgui
