#pragma once

#include <optional>
#include <string>

#include "settings/plist/PlistValue.h"

namespace klhelper
{

// Moves the persistent defaults of one preference domain into another across
// processes, through a property-list file in the application's support
// folder: one side writes a domain's entries to the file, the other side
// later reads the file into the persistent domain and deletes it.
//
// Domain names are application IDs ("com.kolmarinth.kolmarinth10.Machine",
// the current user's domain) or paths of a preferences folder joined with an
// application ID ("/Library/Preferences/com.kolmarinth.kolmarinth10", the
// machine-wide domain; "~/Library/Preferences/..." or the user's preferences
// folder itself, "~/.config/kolmarinth/...", the user's). Nothing is
// reported: a failed write, unreadable attributes or a missing file leave
// things as they are. No locks of its own; the preference files lock
// themselves.
class UserDefaultsMigration
{
public:
    using Dictionary = PlistValue::DictionaryType;

    // The user's application-support folder, "~/.local/share/kolmarinth"
    // (see platform/files/Paths.h).
    static std::string ApplicationSupportPath();

    // The persistent domain named by the source goes to the migration file
    // of the target.
    static void ReplaceDefaultsInDomainWithDefaultsFromDomain(const std::string& targetDomain,
                                                              const std::string& sourceDomain);
    // Writes the migration file, named after the last path component of the
    // domain, atomically, and gives it the support folder's owner and group.
    // Nothing for no dictionary.
    static void ReplaceDefaultsInDomainWithDefaults(const std::string& domain,
                                                    const std::optional<Dictionary>& defaults);
    // Reads the file named by the domain into the persistent domain of that
    // name (with a library path, of the library path joined with the name),
    // merged into the existing entries when asked, and removes the file in
    // every case.
    static void ImportDefaultsWithDomain(const std::string& domain,
                                         const std::optional<std::string>& libraryPath, bool merge);

    // The entries of a persistent domain; nothing when it does not exist.
    static std::optional<Dictionary> PersistentDomainForName(const std::string& name);
    // Replaces a persistent domain's entries. False when the name is not one
    // of a preference domain or the file could not be written.
    static bool SetPersistentDomain(const Dictionary& entries, const std::string& name);
};

}  // namespace klhelper
