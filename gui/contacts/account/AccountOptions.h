#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/threads/SignalConnectionDeclarations.h"

namespace klbuddytypes
{

// The signed-in account's option bits, shared by every copy of the
// account's properties and the options pane. Any thread: every operation
// holds the object's recursive lock for its whole run, and the change signal
// is raised under it, so a slot may read the options again on its thread.
class AccountOptions
{
public:
    static constexpr std::uint32_t kOnlyPartnersCanSeeMe = 0x01;
    static constexpr std::uint32_t kOfflinePartnersInOwnGroup = 0x02;  // set: not
    static constexpr std::uint32_t kNotifyOnMessage = 0x04;            // set: not
    static constexpr std::uint32_t kNotifyOnPartnerSignIn = 0x08;      // set: not
    static constexpr std::uint32_t kLogSessionToConsole = 0x20;
    static constexpr std::uint32_t kCommentAfterSession = 0x40;       // set: not
    static constexpr std::uint32_t kInfoViewHideAlertSection = 0x80;  // set: hidden

    AccountOptions();
    ~AccountOptions();
    AccountOptions(const AccountOptions&) = delete;
    AccountOptions& operator=(const AccountOptions&) = delete;

    // Each change notifies: "Buddy_OnlyPartnersSeeMeAndSendMessages" follows
    // bit 0x01 when that bit changed, and the change signal is raised even
    // when no bit changed.
    void SetOptions(std::uint32_t bits, bool changed);
    void SetOption(std::uint32_t mask);
    void ClearOption(std::uint32_t mask);
    // With `reset`, the changed flag is cleared first.
    std::uint32_t GetOptions(bool reset);
    bool IsChanged() const;

    bool OnlyPartnersCanSeeMe() const;
    bool OfflinePartnersInOwnGroup() const;
    bool NotifyOnMessage() const;
    bool NotifyOnPartnerSignIn() const;
    bool LogSessionToConsole() const;
    bool CommentAfterSession() const;
    // One sense both ways, as the options pane writes it: set means hidden.
    bool InfoViewHideAlertSection() const;

    boost::signals2::connection ConnectChanged(const std::function<void()>& slot);

private:
    bool IsSet(std::uint32_t mask) const;
    void Notify(std::uint32_t oldBits);

    struct Signal;
    mutable std::recursive_mutex m_mutex;
    std::uint32_t m_bits = 0;
    std::unique_ptr<Signal> m_changedSignal;
    bool m_changed = false;
};

}  // namespace klbuddytypes
