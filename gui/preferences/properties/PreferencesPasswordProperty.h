#pragma once

#include "gui/preferences/properties/PreferencesBaseProperty.h"

// A password preference kept as text under its defaults key. The password
// and its confirmation are edited side by side, each against the value as
// read; neither property compares the two (a validator would). The texts are
// the real passwords: the field shows dots for them. Main thread.
class PreferencesPasswordProperty : public PreferencesBaseProperty
{
public:
    static constexpr int kPriority = 50;

    explicit PreferencesPasswordProperty(std::wstring defaultsKey, std::wstring identifier = {},
                                         std::shared_ptr<KLUserDefaults> defaults = nullptr);

    // Reads the key: the four values become what is stored.
    void Reload() override;
    // Writes the edited password alone, then reads again.
    void Commit() override;
    bool IsModified() const override;
    bool IsEnforced() const override;
    std::wstring Description() const override;

    const std::wstring& DefaultsKey() const { return m_defaultsKey; }
    const std::wstring& Value() const { return m_value; }
    void SetValue(std::wstring value);
    const std::wstring& ValueConfirm() const { return m_valueConfirm; }
    void SetValueConfirm(std::wstring value);

protected:
    // The four values from one read text.
    void ResetTo(const std::wstring& text);

private:
    std::wstring m_value;
    std::wstring m_valueConfirm;
    std::wstring m_originalValue;
    std::wstring m_originalValueConfirm;
    std::wstring m_defaultsKey;
};

// A password preference of which only an SRP verifier with its salt is
// stored. The field shows the placeholder for a stored password (never the
// record), and applying the untouched placeholder leaves the record as it
// is. Main thread.
class SRPPreferencesPasswordProperty : public PreferencesPasswordProperty
{
public:
    using PreferencesPasswordProperty::PreferencesPasswordProperty;

    void Reload() override;
    void Commit() override;
};
