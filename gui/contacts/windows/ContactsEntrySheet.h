#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/mainwindow/dialogs/DialogBaseWindowController.h"

namespace klplatform
{
class EditableFieldView;
class TextView;
}  // namespace klplatform

namespace klgui
{

// A small form the contacts window asks for when the person starts an
// action (add a computer, rename an entry, chat with an account): the
// fields one below their captions, a notice why the entry was refused,
// and Cancel beside the default button that acts. It shows as a sheet on
// the contacts window and goes when the action accepted the entry or the
// person cancelled.
//
// Threads: made, shown, acted on and closed on the main thread. Always
// owned by a shared pointer; the contacts window keeps the one it shows.
class ContactsEntrySheet : public DialogBaseWindowController
{
public:
    struct Field
    {
        std::string name;
        std::string placeholder;
        bool secret = false;
        std::string text;
    };
    // The typed texts by field name.
    using Entries = std::map<std::string, std::string>;
    // Takes the entries: empty when the action accepted them (the sheet
    // goes), else what the notice says while the sheet stays.
    using Accept = std::function<std::string(const Entries& entries)>;

    static constexpr const char* kCancel = "Cancel";
    static constexpr const char* kNotice = "Notice";

    ContactsEntrySheet(std::string title, std::vector<Field> fields, std::string actTitle,
                       Accept accept);

    // Shown as a sheet on that window (0: a window of its own).
    void Begin(std::int64_t parentWindow);
    // The text typed into the field of that name; empty for none.
    std::string GetText(const std::string& field) const;
    // Empties the field (a password once a request holds it).
    void ClearField(const std::string& field);

    void CloseDialogOK() override;

private:
    const std::string m_actTitle;
    const Accept m_accept;
    std::vector<std::shared_ptr<klplatform::EditableFieldView>> m_fields;
    std::shared_ptr<klplatform::TextView> m_notice;
};

}  // namespace klgui
