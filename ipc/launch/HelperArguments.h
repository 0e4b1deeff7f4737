#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/application/services/LaunchJobs.h"

namespace klinterprocessbase
{

// The option words of the helper's command line (each written with a dash
// before it) and the helper's job label.
constexpr const char* kHelperOptionDeleteOverrides = "DeleteOverrides";
constexpr const char* kHelperOptionSetPropertyList = "SetPropertyList";
constexpr const char* kHelperOptionLoadDaemon = "LoadDaemon";
constexpr const char* kHelperOptionStartApp = "StartApp";
constexpr const char* kHelperOptionWait = "Wait";
constexpr const char* kHelperOptionUninstall = "Uninstall";
constexpr const char* kHelperOptionDeletePreferences = "DeletePreferences";
constexpr const char* kHelperOptionIsHost = "IsHost";
constexpr const char* kHelperOptionBundlePath = "BundlePath";
constexpr const char* kHelperOptionAddAuthPluginMechanism = "AddAuthPluginMechanism";
constexpr const char* kHelperOptionRemoveAuthPluginMechanism = "RemoveAuthPluginMechanism";
constexpr const char* kHelperOptionDeleteAuthPlugin = "DeleteAuthPlugin";
constexpr const char* kHelperLabel = "com.kolmarinth.Helper";

// What the privileged helper is asked to do: the twelve flags and the
// interface's own bundle, in two transport forms, the helper's command line
// and a keyed archive (an XML property list: a dictionary with one boolean
// per flag and the bundle path as a string). A plain value; copies are
// deep.
class HelperArguments
{
public:
    HelperArguments() = default;
    explicit HelperArguments(const klplatform::HelperArgumentFlags& flags) : m_flags(flags) {}

    const klplatform::HelperArgumentFlags& Flags() const { return m_flags; }
    klplatform::HelperArgumentFlags& MutableFlags() { return m_flags; }
    const std::string& GetBundlePath() const { return m_bundlePath; }
    void SetBundlePath(const std::string& path) { m_bundlePath = path; }

    // The command line: ten options always, each followed by "YES" or "NO"
    // (DeleteOverrides, LoadDaemon, StartApp, Wait, Uninstall,
    // DeletePreferences, IsHost, AddAuthPluginMechanism,
    // RemoveAuthPluginMechanism, DeleteAuthPlugin); then "-BundlePath" and
    // the path when there is one; then "-SetPropertyList" with the "Disabled"
    // value only when the property lists are to be rewritten.
    std::vector<std::string> ArgumentsAsArray() const;

    // The keyed archive; the bundle path is left out when it is empty.
    std::vector<std::uint8_t> EncodeWithCoder() const;
    // Reads an archive back: nothing when it is no property-list dictionary
    // or a key holds a value of the wrong kind; a missing flag reads as NO,
    // a missing path as empty. Never reads past the bytes.
    static std::optional<HelperArguments> InitWithCoder(const std::vector<std::uint8_t>& archive);

    bool operator==(const HelperArguments& other) const;
    bool operator!=(const HelperArguments& other) const { return !(*this == other); }

private:
    klplatform::HelperArgumentFlags m_flags;
    std::string m_bundlePath;
};

// The argument object of the flags, without a bundle path.
HelperArguments MakeHelperArguments(const klplatform::HelperArgumentFlags& flags);

// The keyed archive of a bundle's location (a "file://" URL of the folder)
// that the installed helper compares with its own.
std::vector<std::uint8_t> ArchiveBundleUrl(const std::string& bundlePath);

}  // namespace klinterprocessbase
