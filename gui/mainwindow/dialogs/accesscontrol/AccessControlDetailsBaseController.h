#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/mainwindow/dialogs/DialogBaseWindowController.h"
#include "gui/mainwindow/dialogs/accesscontrol/AccessControlDetailsEntry.h"

namespace klplatform
{
class HeadlessView;
class TextView;
}  // namespace klplatform

namespace klgui
{

class AccessControlWrapping;

// The details of one access-control record as a two-column table, the row
// title on the left and its value on the right, under a caption. A custom
// record (profile 3) shows a pop-up choice per row and OK writes the rows
// back; any other profile shows the values as text and OK writes nothing.
// Subclasses hold the record and build the rows. Main thread.
class AccessControlDetailsBaseController : public DialogBaseWindowController
{
public:
    static constexpr const char* kTitleColumn = "AccessControlTitleColumn";
    static constexpr const char* kValueColumn = "AccessControlValueColumn";

    AccessControlDetailsBaseController();
    ~AccessControlDetailsBaseController() override;

    virtual const AccessControlWrapping* GetAccessControl() const = 0;
    // The record is not custom.
    bool IsViewOnly() const;

    const std::wstring& GetDescriptionCaptionValue() const { return m_caption; }
    const AccessControlDetailsEntries& GetEntries() const { return m_entries; }

    // The table's data source: the title or value of a row, empty for
    // another column; a value is set only in the value column, by the
    // index of one of the row's choices.
    std::size_t NumberOfRows() const { return m_entries.size(); }
    std::wstring ObjectValue(const std::string& column, std::size_t row) const;
    void SetObjectValue(const std::string& column, std::size_t row, int index);

    // Unless view-only, every row writes its value into the record; then
    // the dialog ends with 1.
    void CloseDialogOK() override;

protected:
    virtual AccessControlDetailsEntries CreateEntries() { return {}; }
    // The record changed: the caption, the rows and their views follow.
    void AccessControlChanged();
    virtual std::wstring CaptionForAccessControl() const = 0;

private:
    void BuildRows();

    std::wstring m_caption;
    AccessControlDetailsEntries m_entries;
    std::shared_ptr<klplatform::TextView> m_captionView;
    // The table's views, two a row.
    std::vector<std::shared_ptr<klplatform::HeadlessView>> m_rowViews;
};

// The details of a wrapper's record: seven rows for the incoming kind, six
// for the outgoing one. The dialog works on its own copy; the opener takes
// it back after OK.
class AccessControlDetailsCommonController : public AccessControlDetailsBaseController
{
public:
    AccessControlDetailsCommonController() = default;

    // Copies the wrapper.
    void SetAccessControl(const AccessControlWrapper& accessControl);
    const AccessControlWrapping* GetAccessControl() const override;
    // The dialog's copy; empty before SetAccessControl.
    const std::shared_ptr<AccessControlWrapper>& CommonAccessControl() const
    {
        return m_accessControl;
    }

protected:
    AccessControlDetailsEntries CreateEntries() override;
    std::wstring CaptionForAccessControl() const override;

private:
    std::shared_ptr<AccessControlWrapper> m_accessControl;
};

}  // namespace klgui
