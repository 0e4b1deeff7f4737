#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace klhelper
{
class BCommand;
class ISettings;
}  // namespace klhelper

namespace klclientbase
{

// One access value of a remote-control subject; a larger value is more
// restrictive.
enum RCAccessValue : int
{
    AccessAllowed = 0,
    AccessAfterConfirmation = 1,
    AccessDenied = 2
};

// The remote-control access record of a session: a profile (access-control
// type), one access value per subject and the flag that disables this
// computer's input as soon as the session starts. The constructor fills the
// values with the profile's preset; the value setters act only in the custom
// profile (3), so a preset cannot be altered one subject at a time. A plain
// value without locking; each owner guards its copy.
class RCAccessControl
{
public:
    using AccessControlType = int;
    static constexpr AccessControlType kFullAccessProfile = 0;
    static constexpr AccessControlType kCustomProfile = 3;
    // What reading a command without a record answers; also the stand-in for
    // "the configured profile" in fresh connect parameters.
    static constexpr AccessControlType kUndefinedProfile = 9;
    static constexpr AccessControlType kDenyAllProfile = 10;

    // The subjects. 7 and 10 have no field and are always denied.
    enum WhatAccess : int
    {
        FileTransfer = 0,
        RemoteControl = 1,
        AllowDisableRemoteInput = 2,
        SwitchSides = 3,
        ControlRemoteKL = 4,
        AllowVPN = 5,
        AllowPartnerViewDesktop = 6,
        PresenterHandover = 7,
        ShareMyFiles = 8,
        ShareFilesWithMe = 9,
        ChangeDirectionAskNetworkOnly = 10,
        PrintOnRemotePrinters = 11,
        PrintOnMyPrinters = 12
    };
    static constexpr int kSubjectCount = 13;

    // Subject -> one-byte parameter number of a command's wire form.
    using ParameterTable = std::map<WhatAccess, std::uint8_t>;
    // The eleven subjects that have a field, in the order they travel.
    static const std::array<WhatAccess, 11>& TransferredSubjects();

    explicit RCAccessControl(AccessControlType profile = kFullAccessProfile);

    AccessControlType GetProfile() const { return m_profile; }
    // The profile alone; the values stay.
    void SetProfile(AccessControlType profile) { m_profile = profile; }
    bool GetFlag() const { return m_flag; }
    void SetFlag(bool flag) { m_flag = flag; }

    // The value of a subject; 7 and 10 give Denied, a number outside 0 to
    // 12 is logged and gives Denied.
    int getAccess(int what) const;
    // Sets a subject's value in the custom profile; ignored otherwise and
    // for subjects without a field.
    RCAccessControl& SetAccess(WhatAccess what, int value);

    int GetRemoteControl() const { return getAccess(RemoteControl); }
    int GetFileTransfer() const { return getAccess(FileTransfer); }
    int GetAllowDisableRemoteInput() const { return getAccess(AllowDisableRemoteInput); }
    int GetSwitchSides() const { return getAccess(SwitchSides); }
    int GetControlRemoteKL() const { return getAccess(ControlRemoteKL); }
    int GetAllowVPN() const { return getAccess(AllowVPN); }
    int GetAllowPartnerViewDesktop() const { return getAccess(AllowPartnerViewDesktop); }
    int GetShareMyFiles() const { return getAccess(ShareMyFiles); }
    int GetShareFilesWithMe() const { return getAccess(ShareFilesWithMe); }
    int GetPrintOnMyPrinters() const { return getAccess(PrintOnMyPrinters); }
    int GetPrintOnRemotePrinters() const { return getAccess(PrintOnRemotePrinters); }

    RCAccessControl& SetRemoteControl(int value) { return SetAccess(RemoteControl, value); }
    RCAccessControl& SetFileTransfer(int value) { return SetAccess(FileTransfer, value); }
    RCAccessControl& SetAllowDisableRemoteInput(int value)
    {
        return SetAccess(AllowDisableRemoteInput, value);
    }
    RCAccessControl& SetSwitchSides(int value) { return SetAccess(SwitchSides, value); }
    RCAccessControl& SetControlRemoteKL(int value) { return SetAccess(ControlRemoteKL, value); }
    RCAccessControl& SetAllowVPN(int value) { return SetAccess(AllowVPN, value); }
    RCAccessControl& SetAllowPartnerViewDesktop(int value)
    {
        return SetAccess(AllowPartnerViewDesktop, value);
    }
    RCAccessControl& SetShareMyFiles(int value) { return SetAccess(ShareMyFiles, value); }
    RCAccessControl& SetShareFilesWithMe(int value) { return SetAccess(ShareFilesWithMe, value); }
    RCAccessControl& SetPrintOnMyPrinters(int value) { return SetAccess(PrintOnMyPrinters, value); }
    RCAccessControl& SetPrintOnRemotePrinters(int value)
    {
        return SetAccess(PrintOnRemotePrinters, value);
    }

    // --- Wire form: the profile as 4 bytes under `profileParameter`, each
    // value as 4 bytes under the table's number for its subject.

    static bool TryGetParameterID(const ParameterTable& table, WhatAccess what,
                                  std::uint8_t& parameter);
    static bool TryGetAccessParameterFromBCommand(const klhelper::BCommand& command,
                                                  std::uint8_t parameter, int& value);
    // Without a profile parameter: kUndefinedProfile, the record unchanged.
    // A custom record reads the items present (crossing the sharing and the
    // printing pairs, so that a partner's view becomes this side's); any
    // other profile becomes its preset.
    AccessControlType ReadFromBCommand(const klhelper::BCommand& command,
                                       const ParameterTable& table, std::uint8_t profileParameter);
    // The profile and the eleven values, whatever the profile; not the flag.
    void WriteToBCommand(klhelper::BCommand& command, const ParameterTable& table,
                         std::uint8_t profileParameter) const;

    // The stricter of two records, value by value, as a custom record.
    RCAccessControl Restrict(const RCAccessControl& other) const;
    // The values and the flag; not the profile.
    bool operator==(const RCAccessControl& other) const;
    bool operator!=(const RCAccessControl& other) const { return !(*this == other); }
    std::wstring ToString() const;

    // --- Texts. InitializeTexts builds the tables (localised text, English
    // text) once at start-up, on the main thread, before any session; the
    // lookups are read-only afterwards.
    using Translator = std::function<std::wstring(const std::wstring& stringId)>;
    static void InitializeTexts(const Translator& translate);
    static std::wstring AccessValueToString(int value);
    static std::wstring AccessValueToLogString(int value);
    static std::wstring AccessControlTypeToString(AccessControlType profile);
    static std::wstring WhatAccessToLogString(int what);

private:
    AccessControlType m_profile;
    std::array<int, kSubjectCount> m_values{};
    bool m_flag = false;
};

// The two records of the settings: Client for outgoing sessions, Server for
// incoming ones and the admission of a partner's login.
class RCAccessControlSettings
{
public:
    enum ClientOrServer : int
    {
        Client = 0,
        Server = 1
    };

    // One settings key per (direction, item); empty where a direction keeps
    // no key (the client's switch-sides value, the server's flag).
    static std::wstring TypeKey(ClientOrServer direction);
    static std::wstring ItemKey(ClientOrServer direction, RCAccessControl::WhatAccess what);
    static std::wstring FlagKey(ClientOrServer direction);

    using IntReader = std::function<int(const std::wstring&)>;
    using BoolReader = std::function<bool(const std::wstring&)>;
    using IntWriter = std::function<void(const std::wstring&, int)>;
    using BoolWriter = std::function<void(const std::wstring&, bool)>;

    // The record of a direction as stored: another direction gives profile
    // 10, a type above 10 profile 10, type 3 the custom items (unstored ones
    // Denied), any other type its preset.
    static RCAccessControl LoadCustom(int direction, const IntReader& readInt,
                                      const BoolReader& readBool);
    // Writes the type key and, for the custom profile, every item key of the
    // direction (the flag as a bool).
    static void SaveCustom(int direction, const RCAccessControl& record, const IntWriter& writeInt,
                           const BoolWriter& writeBool);

    // The same on a settings object: without one the outgoing record is
    // profile 0, the incoming one profile 10 (nothing allowed), and nothing
    // is saved. Saving leaves enforced keys alone and writes a key only when
    // its value changes; it also reports the new type to the service
    // (information value 28 for Client, 29 for Server) when the process's
    // IPC endpoint exists.
    static RCAccessControl Load(int direction, klhelper::ISettings* settings);
    static void Save(int direction, const RCAccessControl& record, klhelper::ISettings* settings);
    // The custom record (profile 3) of a direction's item keys, whatever the
    // stored profile; profile 0 without settings or for another direction.
    static RCAccessControl LoadCustom(int direction, klhelper::ISettings* settings);
    // Writes the direction's item keys of the record (not its profile).
    static void SaveCustom(int direction, const RCAccessControl& record,
                           klhelper::ISettings* settings);
};

// The incoming direction's entries read one at a time through a reader
// (key -> integer); an empty reader throws std::bad_function_call.
// The stored profile: the reader's value for "AccessControl\AC_Server_AccessControlType".
int ReadAccessControlType(const RCAccessControlSettings::IntReader& reader);
// The stored items as a custom record (profile 3) whatever the stored
// profile: a full-access record switched to custom, then each of the eleven
// items from its key, in the order of the key table.
RCAccessControl ReadAccessControlItems(const RCAccessControlSettings::IntReader& reader);

}  // namespace klclientbase
