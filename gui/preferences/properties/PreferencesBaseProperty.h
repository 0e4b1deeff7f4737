#pragma once

#include <memory>
#include <string>

class KLUserDefaults;

// One preference of the options window: it reads its value from the user
// defaults (Reload), is edited, and writes it back (Commit). This is the
// part the password preferences stand on; validators, dependencies and the
// restart notice come with the options window. Main thread.
class PreferencesBaseProperty
{
public:
    // `defaults` null: the process's user-defaults mirror.
    PreferencesBaseProperty(std::wstring identifier, int priority, bool needsRestart,
                            std::shared_ptr<KLUserDefaults> defaults);
    virtual ~PreferencesBaseProperty() = default;
    PreferencesBaseProperty(const PreferencesBaseProperty&) = delete;
    PreferencesBaseProperty& operator=(const PreferencesBaseProperty&) = delete;

    virtual void Reload() = 0;
    virtual void Commit() = 0;
    virtual bool IsModified() const = 0;
    virtual bool IsEnforced() const = 0;
    virtual std::wstring Description() const;

    const std::wstring& Identifier() const { return m_identifier; }
    int Priority() const { return m_priority; }
    bool NeedsRestart() const { return m_needsRestart; }

protected:
    KLUserDefaults& Defaults() const { return *m_defaults; }

private:
    std::wstring m_identifier;
    int m_priority;
    bool m_needsRestart;
    std::shared_ptr<KLUserDefaults> m_defaults;
};
