#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace klgui
{

class AccessControlWrapper;

// One row of the access-control details: a translated title, the text of
// the current value and the choices in order. Main thread.
class AccessControlDetailsEntry
{
public:
    static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

    // `titleID` is translated; value and choices are taken as they are.
    AccessControlDetailsEntry(const std::wstring& titleID, std::wstring valueString,
                              std::vector<std::wstring> possibleValues);
    virtual ~AccessControlDetailsEntry() = default;

    const std::wstring& GetTitle() const { return m_title; }
    const std::wstring& GetValueString() const { return m_valueString; }
    void SetValueString(std::wstring value) { m_valueString = std::move(value); }
    const std::vector<std::wstring>& GetPossibleValues() const { return m_possibleValues; }
    // The position of the value among the choices, or kNotFound.
    std::size_t SelectedIndex() const;

    // Writes the row's value into the record it shows.
    virtual void WriteToAccessControl() = 0;

private:
    std::wstring m_title;
    std::wstring m_valueString;
    std::vector<std::wstring> m_possibleValues;
};

// A row of a wrapper's record. Its title is the first id for the incoming
// kind, the second otherwise.
class CommonAccessControlEntry : public AccessControlDetailsEntry
{
public:
    CommonAccessControlEntry(const std::wstring& titleID, std::wstring valueString,
                             std::vector<std::wstring> possibleValues,
                             std::shared_ptr<AccessControlWrapper> accessControl);

protected:
    AccessControlWrapper& AccessControl() const { return *m_accessControl; }
    // The choices' texts: Full, Confirm, Deny, At start.
    static std::wstring Full();
    static std::wstring Confirm();
    static std::wstring Deny();
    static std::wstring AtStart();
    static std::vector<std::wstring> FullConfirmDeny();
    static std::vector<std::wstring> FullDeny();
    // A row of two choices stores Allowed for Full and Denied otherwise.
    unsigned FullOrDenied() const;

private:
    std::shared_ptr<AccessControlWrapper> m_accessControl;
};

using AccessControlDetailsEntries = std::vector<std::shared_ptr<AccessControlDetailsEntry>>;

// The rows of the details dialog. OK stores each row's choice; a row whose
// value is none of its choices stores nothing.
class AllowPartnerViewDesktopEntry : public CommonAccessControlEntry
{
public:
    using CommonAccessControlEntry::CommonAccessControlEntry;
    static std::shared_ptr<AccessControlDetailsEntry> EntryWithAccessControl(
        const std::shared_ptr<AccessControlWrapper>& accessControl);
    void WriteToAccessControl() override;
};

class AllowRemoteControlEntry : public CommonAccessControlEntry
{
public:
    using CommonAccessControlEntry::CommonAccessControlEntry;
    static std::shared_ptr<AccessControlDetailsEntry> EntryWithAccessControl(
        const std::shared_ptr<AccessControlWrapper>& accessControl);
    void WriteToAccessControl() override;
};

class AllowFileTransferEntry : public CommonAccessControlEntry
{
public:
    using CommonAccessControlEntry::CommonAccessControlEntry;
    static std::shared_ptr<AccessControlDetailsEntry> EntryWithAccessControl(
        const std::shared_ptr<AccessControlWrapper>& accessControl);
    void WriteToAccessControl() override;
};

// The outgoing kind also offers "At start": input allowed, but disabled as
// soon as the session starts.
class DisableRemoteInputEntry : public CommonAccessControlEntry
{
public:
    using CommonAccessControlEntry::CommonAccessControlEntry;
    static std::shared_ptr<AccessControlDetailsEntry> EntryWithAccessControl(
        const std::shared_ptr<AccessControlWrapper>& accessControl);
    void WriteToAccessControl() override;
};

class ControlRemoteKolmarinthEntry : public CommonAccessControlEntry
{
public:
    using CommonAccessControlEntry::CommonAccessControlEntry;
    static std::shared_ptr<AccessControlDetailsEntry> EntryWithAccessControl(
        const std::shared_ptr<AccessControlWrapper>& accessControl);
    void WriteToAccessControl() override;
};

// The file box: shows the share-my-files value, stores both share values.
class AllowFileTransferWidgetEntry : public CommonAccessControlEntry
{
public:
    using CommonAccessControlEntry::CommonAccessControlEntry;
    static std::shared_ptr<AccessControlDetailsEntry> EntryWithAccessControl(
        const std::shared_ptr<AccessControlWrapper>& accessControl);
    void WriteToAccessControl() override;
};

// Incoming kind only.
class ChangeDirectionAllowedEntry : public CommonAccessControlEntry
{
public:
    using CommonAccessControlEntry::CommonAccessControlEntry;
    static std::shared_ptr<AccessControlDetailsEntry> EntryWithAccessControl(
        const std::shared_ptr<AccessControlWrapper>& accessControl);
    void WriteToAccessControl() override;
};

}  // namespace klgui
