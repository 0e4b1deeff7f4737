#pragma once

#include <memory>
#include <string>

#include "core/bytes/PropertyValue.h"
#include "gui/preferences/properties/PreferencesBaseProperty.h"

// Writes a preference in place of the user defaults (a setting kept in a
// record of its own): given the key, the edited and the value as read.
class PreferencesPropertyCommitting
{
public:
    virtual ~PreferencesPropertyCommitting() = default;
    virtual void CommitPreference(const std::wstring& defaultsKey,
                                  const klhelper::PropertyValue& newValue,
                                  const klhelper::PropertyValue& originalValue) = 0;
};

// The preference of one defaults key, of any settings value. A change of
// the stored value made elsewhere, and every change of the key's
// enforcement, read it again: a pending edit is then given up. Main thread.
class PreferencesObjectProperty : public PreferencesBaseProperty
{
public:
    // Posted on the default notification centre at the end of every Reload.
    static constexpr const char* kDidReloadNotification =
        "PreferencesBasePropertyDidReloadNotification";

    explicit PreferencesObjectProperty(std::wstring defaultsKey, int priority = kDefaultPriority,
                                       bool needsRestart = false, std::wstring identifier = {},
                                       std::shared_ptr<KLUserDefaults> defaults = nullptr);
    ~PreferencesObjectProperty() override;

    // Both values become the stored one; the observers hear of it, then
    // the notification goes out.
    void Reload() override;
    // The committer writes when one is set, else the user defaults; then
    // reads again (a refused write shows the stored value again).
    void Commit() override;
    bool IsModified() const override;
    bool IsEnforced() const override;
    // "<base> '<key>':'<read>'->'<edited>'".
    std::wstring Description() const override;

    const std::wstring& DefaultsKey() const { return m_defaultsKey; }
    const klhelper::PropertyValue& OriginalValue() const { return m_originalValue; }
    const klhelper::PropertyValue& PropertyValue() const { return m_propertyValue; }
    void SetPropertyValue(klhelper::PropertyValue value);
    // Held weakly: a committer that went writes nothing.
    void SetCommitter(std::weak_ptr<PreferencesPropertyCommitting> committer);

private:
    std::wstring m_defaultsKey;
    klhelper::PropertyValue m_originalValue;
    klhelper::PropertyValue m_propertyValue;
    std::weak_ptr<PreferencesPropertyCommitting> m_committer;
    bool m_hasCommitter = false;
    std::uint64_t m_storedValueToken = 0;
};
