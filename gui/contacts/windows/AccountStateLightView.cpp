#include "gui/contacts/windows/AccountStateLightView.h"

#include <utility>

namespace klgui
{
namespace
{

namespace Account = klguibackend::Account;

constexpr double kLightSide = 16;

}  // namespace

AccountStateLightView::AccountStateLightView(std::string name)
    : klplatform::ImageView(std::move(name), Picture(Account::LoggedOut), kLightSide, kLightSide)
{
}

void AccountStateLightView::Show(Account::LoginState state, std::string words)
{
    SetToolTip(std::move(words));
    SetPicture(Picture(state));
}

const char* AccountStateLightView::Picture(Account::LoginState state)
{
    switch (state)
    {
        case Account::LoggedIn:
            return "connection_state_green";
        case Account::LoggingIn:
        case Account::WaitingForNetwork:
            return "connection_state_yellow";
        case Account::LoggedOut:
        case Account::NoNetwork:
            break;
    }
    return "connection_state_red";
}

const char* AccountStateLightView::Colour(Account::LoginState state)
{
    switch (state)
    {
        case Account::LoggedIn:
            return "KLColorStausOKColor";
        case Account::LoggingIn:
        case Account::WaitingForNetwork:
            return "KLColorStausTryColor";
        case Account::LoggedOut:
        case Account::NoNetwork:
            break;
    }
    return "KLColorStausFailedColor";
}

std::string AccountStateLightView::PrintedValue() const
{
    return GetToolTip();
}

}  // namespace klgui
