#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace klhelper
{

class ISettings;
class PropertyValue;

// Settings given on the command line, the way user defaults come from the
// argument pairs "-Key value" (a later pair wins over an earlier one): each
// pair sets a registered key of the settings objects it is applied to for
// this run only; nothing is written to the storage.
//
// Command-line values come from outside: they are read strictly and only
// stored, never evaluated. A pair is refused, and said so in `Refusals`,
// when its name is no setting name, it has no value, no settings object
// registers the key (and the shell does not read it), the key is set by
// policy, the key's value type is not one a command line can give (only
// booleans, integers and plain texts are), or the value does not fit the
// type. An argument that does not start with '-' (a URL handed to the
// program) is no pair and is passed over.
//
// Threads: one thread at a time; ApplyTo sets through the settings object's
// own locking.
class ArgumentSettings
{
public:
    // `arguments` is the whole command line (the program first);
    // `shellKeys` the keys that the application shell reads from the
    // arguments itself ("RunAsAgent", …): never applied to settings.
    ArgumentSettings(const std::vector<std::string>& arguments, std::set<std::string> shellKeys);

    // How a value is set for this run; by default the settings object's
    // SetProperty without storing.
    using Setter = std::function<void(const std::wstring& key, const PropertyValue& value)>;

    // Sets every pair whose key `settings` registers, in argument order,
    // through `set` when given.
    void ApplyTo(ISettings& settings, const Setter& set = Setter());

    // One line per refused pair, in argument order; a pair that no settings
    // object applied counts as unknown. The texts name the key (only once
    // it is a valid setting name), never the value, which may be a secret.
    std::vector<std::string> Refusals() const;

    // The keys that at least one settings object took.
    std::vector<std::string> AppliedKeys() const;

private:
    struct Pair
    {
        std::string key;
        std::string value;
        bool shell = false;
        bool applied = false;
        std::string refusal;
    };

    void ApplyPair(ISettings& settings, const Setter& set, Pair& pair);

    std::vector<Pair> m_pairs;
};

}  // namespace klhelper
