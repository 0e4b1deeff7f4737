#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core/threads/SignalConnectionDeclarations.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{

class CConnectParam;
class CGeneralSocket;

namespace windowssessionevent
{
// The logon or lock state of an operating-system session as a partner
// reports it.
enum WindowsSessionEventValues : std::int32_t
{
    Unknown = 0,
    LoggedOnOrLocked = 1,
    LoggedOffOrUnlocked = 2,
};
}  // namespace windowssessionevent

// What the partner of one session announced about itself in its
// connection-information commands: operating system, version texts,
// capability flags, the logon and lock state of its operating-system
// session and a preferred size. Some of it goes into the session's connect
// parameters; changes of the observed values are signalled with (old, new),
// also when both are equal.
//
// Threads: ProcessInfoCommand and SetPartnerSessionEvent run on the thread
// that dispatches the session's commands, and the signals call their slots
// there; the getters may be called from any thread (the interface's main
// thread), so a small mutex guards the stored values. It is never held while
// a slot runs. A slot may disconnect itself but must not destroy the
// handler.
class InfoCommandHandlerBase
{
public:
    // Whether the session's participant manager is in its all-capabilities
    // mode; an empty query stands for a session without a manager.
    using AllCapabilitiesQuery = std::function<bool()>;
    using IntSlot = std::function<void(std::int32_t old, std::int32_t now)>;
    using TextSlot = std::function<void(const std::wstring& old, const std::wstring& now)>;

    static constexpr std::int32_t kUnknownOS = 255;
    // A partner ID whose sessions the network side counts apart.
    static constexpr std::uint32_t kSpecialPartnerID = 777;
    static constexpr std::uint32_t kSpecialPartnerSessionValue = 54;

    explicit InfoCommandHandlerBase(std::shared_ptr<CConnectParam> connectParam,
                                    AllCapabilitiesQuery allCapabilitiesMode = {});
    virtual ~InfoCommandHandlerBase();
    InfoCommandHandlerBase(const InfoCommandHandlerBase&) = delete;
    InfoCommandHandlerBase& operator=(const InfoCommandHandlerBase&) = delete;

    // Takes over what the command carries; a parameter that is missing or
    // of another width leaves its value. Ignored until both the connect
    // parameters and the pseudo socket are known. The signals fire in the
    // order: OS, version, update version, logon state, lock state.
    void ProcessInfoCommand(const klhelper::BCommand& command);
    void SetPseudoSocket(std::shared_ptr<CGeneralSocket> socket);
    // 5 logon and 6 logoff set the logon state to 1 and 2, 7 lock and
    // 8 unlock the lock state to 1 and 2; other codes change nothing.
    void SetPartnerSessionEvent(int event);

    std::int32_t GetOS() const;
    std::wstring GetVersion() const;
    std::wstring GetUpdateVersion() const;
    std::wstring GetText27() const;
    std::wstring GetText28() const;
    std::int32_t GetLogonState() const;
    std::int32_t GetLockState() const;
    // (width, height).
    std::pair<std::int32_t, std::int32_t> GetSize() const;
    // Parameter 58: above 0, and exactly 1.
    bool GetAboveZeroFlag() const;
    bool GetEqualsOneFlag() const;
    // Parameters 61 and 62; (-1, -1) unless the last command held both.
    std::pair<std::int32_t, std::int32_t> GetPair6162() const;
    std::int32_t GetValue71() const;

    // In the all-capabilities mode every capability is present; otherwise
    // the announced flag.
    bool HasCapability29() const;
    bool HasCapability30() const;
    bool HasCapability31() const;
    bool HasCapability47() const;

    // Connects the slot at the back, then calls the signal once with the
    // current value as old and new, so that the new subscriber (and every
    // earlier one) learns the present state at once.
    boost::signals2::connection ConnectOSChanged(const IntSlot& slot);
    boost::signals2::connection ConnectVersionChanged(const TextSlot& slot);
    boost::signals2::connection ConnectUpdateVersionChanged(const TextSlot& slot);
    boost::signals2::connection ConnectLogonStateChanged(const IntSlot& slot);
    boost::signals2::connection ConnectLockStateChanged(const IntSlot& slot);

private:
    struct Signals;

    bool AllCapabilities() const;
    // Stores the value under the mutex, then calls the signal with the
    // previous and the new value.
    template <typename Value, typename Signal>
    void SetObserved(Value& stored, const Value& value, Signal& changed);
    template <typename Value>
    Value Read(const Value& stored) const;
    void TakeOverPartner(const klhelper::BCommand& command);
    void TakeOverFlags(const klhelper::BCommand& command);

    const std::shared_ptr<CConnectParam> m_connectParam;
    const AllCapabilitiesQuery m_allCapabilitiesMode;
    const std::unique_ptr<Signals> m_signals;
    mutable std::mutex m_mutex;
    std::shared_ptr<CGeneralSocket> m_socket;

    std::int32_t m_os = kUnknownOS;
    std::wstring m_version;
    bool m_capability29 = false;
    bool m_capability30 = false;
    bool m_capability31 = false;
    bool m_capability47 = false;
    bool m_aboveZero = false;
    bool m_equalsOne = true;
    std::int32_t m_value61 = -1;
    std::int32_t m_value62 = -1;
    std::int32_t m_value71 = -1;
    std::wstring m_text27;
    std::wstring m_text28;
    std::int32_t m_logonState = windowssessionevent::Unknown;
    std::int32_t m_lockState = windowssessionevent::Unknown;
    std::wstring m_updateVersion;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
};

}  // namespace klshared
