#pragma once

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "gui/contacts/account/AccountBackend.h"

namespace klguibackend
{
namespace Detail
{

// The signals of an account and its connections to the settings; only the
// account's own sources include this.
struct Account::Signals
{
    boost::signals2::signal<void(LoginState)> loginStateChanged;
    boost::signals2::signal<void(AccountVisibility)> visibilityChanged;
    boost::signals2::connection online;
    boost::signals2::connection clientId;
};

}  // namespace Detail
}  // namespace klguibackend
