#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace klhelper
{
class BCommand;
}

namespace klshared
{

// The key command of remote screens: command type 8 of the session class.
constexpr std::uint8_t kKeyCommandType = 8;
// Its parameters.
constexpr std::uint8_t kKeyParamVirtualKey = 0;
constexpr std::uint8_t kKeyParamUnicode = 1;
constexpr std::uint8_t kKeyParamKeyUp = 2;
constexpr std::uint8_t kKeyParamExtended = 4;
constexpr std::uint8_t kKeyParamReset = 5;
constexpr std::uint8_t kKeyParamSpecificKey = 8;

// Builds the key commands of local key events and hands them, with the
// number of the window the event came from, to every installed slot in the
// order installed. The session's slot adds the addressee and sends only
// commands of its own window while input is allowed.
//
// Main thread (where key events arrive); slots are called synchronously and
// must not destroy the sender.
class KeySender
{
public:
    using SendKeySlot = std::function<void(const klhelper::BCommand&, std::int64_t)>;
    // The partner's operating-system code; no value once the session
    // endpoint is gone.
    using PartnerOSQuery = std::function<std::optional<std::uint32_t>()>;

    explicit KeySender(PartnerOSQuery partnerOS);
    ~KeySender();

    void SendVirtualKey(std::uint32_t virtualKey, std::int64_t windowNumber, bool isExtended,
                        bool isKeyDown);
    // Pressed, then released.
    void SendVirtualKey(std::uint32_t virtualKey, std::int64_t windowNumber, bool isExtended);
    void SendUnicode(std::uint16_t unicode, std::int64_t windowNumber);
    // The command a reset of the partner's modifiers travels in.
    static klhelper::BCommand MakeResetCommand();

    // Codes below 4096 (255: none reported) are Windows, 32768 Linux.
    bool IsRemoteMachineWindows() const;
    bool IsRemoteMachineLinux() const;
    bool IsInputAllowed() const;

    void SetSendKeySlot(SendKeySlot slot);
    void SetInputAllowedCallback(std::function<bool()> callback);

private:
    void Emit(const klhelper::BCommand& command, std::int64_t windowNumber);

    PartnerOSQuery m_partnerOS;
    mutable std::mutex m_mutex;
    std::vector<SendKeySlot> m_slots;
    std::function<bool()> m_inputAllowedCallback;
};

}  // namespace klshared
