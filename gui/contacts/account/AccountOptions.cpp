#include "gui/contacts/account/AccountOptions.h"

#include <boost/signals2/signal.hpp>

#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klbuddytypes
{

struct AccountOptions::Signal
{
    boost::signals2::signal<void()> signal;
};

AccountOptions::AccountOptions() : m_changedSignal(std::make_unique<Signal>()) {}

AccountOptions::~AccountOptions() = default;

void AccountOptions::SetOptions(std::uint32_t bits, bool changed)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::uint32_t old = m_bits;
    m_bits = bits;
    m_changed = changed;
    Notify(old);
}

void AccountOptions::SetOption(std::uint32_t mask)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::uint32_t old = m_bits;
    m_bits |= mask;
    m_changed = true;
    Notify(old);
}

void AccountOptions::ClearOption(std::uint32_t mask)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::uint32_t old = m_bits;
    m_bits &= ~mask;
    m_changed = true;
    Notify(old);
}

std::uint32_t AccountOptions::GetOptions(bool reset)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (reset)
    {
        m_changed = false;
    }
    return m_bits;
}

bool AccountOptions::IsChanged() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_changed;
}

bool AccountOptions::IsSet(std::uint32_t mask) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return (m_bits & mask) != 0;
}

bool AccountOptions::OnlyPartnersCanSeeMe() const
{
    return IsSet(kOnlyPartnersCanSeeMe);
}

bool AccountOptions::OfflinePartnersInOwnGroup() const
{
    return !IsSet(kOfflinePartnersInOwnGroup);
}

bool AccountOptions::NotifyOnMessage() const
{
    return !IsSet(kNotifyOnMessage);
}

bool AccountOptions::NotifyOnPartnerSignIn() const
{
    return !IsSet(kNotifyOnPartnerSignIn);
}

bool AccountOptions::LogSessionToConsole() const
{
    return IsSet(kLogSessionToConsole);
}

bool AccountOptions::CommentAfterSession() const
{
    return !IsSet(kCommentAfterSession);
}

bool AccountOptions::InfoViewHideAlertSection() const
{
    return IsSet(kInfoViewHideAlertSection);
}

boost::signals2::connection AccountOptions::ConnectChanged(const std::function<void()>& slot)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_changedSignal->signal.connect(slot);
}

void AccountOptions::Notify(std::uint32_t oldBits)
{
    if (((oldBits ^ m_bits) & kOnlyPartnersCanSeeMe) != 0)
    {
        if (const auto settings = klshared::GetUserSettings())
        {
            settings->SetProperty(
                klshared::UserSettingsKeys::Buddy_OnlyPartnersSeeMeAndSendMessages,
                klhelper::PropertyValue((m_bits & kOnlyPartnersCanSeeMe) != 0), false,
                klhelper::ChangedByLogic);
        }
    }
    m_changedSignal->signal();
}

}  // namespace klbuddytypes
