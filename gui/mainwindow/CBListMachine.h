#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/mainwindow/CBListItem.h"
#include "gui/mainwindow/MachineRecord.h"

namespace klgui
{

// One signed-in session of a contact (an instance of the program or a web
// browser), a child of the contact. Its name is the client ID in decimal;
// once the computer entry of the same client ID is linked, it shows that
// entry's name and reports its two state values. Any thread (the fields are
// under the item's field lock).
class CBListMachine : public CBListItem
{
public:
    static constexpr std::uint32_t MachineKindBrowser = 2;

    explicit CBListMachine(const klbuddytypes::MachineRecord& record);
    ~CBListMachine() override = default;

    // True for a computer or a machine whose client ID is this
    // installation's own ("ClientIdOfSession"); false for every other type.
    static bool IsOwnMachine(const CBListItem& item);

    std::uint32_t GetType() const override { return TypeMachine; }
    std::uint32_t GetClientID() const override;
    std::uint32_t GetSessionID() const;
    std::uint32_t GetMachineKind() const;
    std::uint32_t GetState() const;
    void SetState(std::uint32_t state);
    // The linked computer's values while one is linked, else the machine's.
    std::uint32_t GetStateInfo1() const override;
    std::uint32_t GetStateInfo2() const override;
    // Overwrites the state values the record carries; absent ones stay.
    void UpdateStateInfo(const klbuddytypes::MachineRecord& record);

    // Links (or with null unlinks) the computer entry, then recomputes the
    // shown name.
    void SetLinkedComputer(std::shared_ptr<CBListItem> computer);
    std::shared_ptr<CBListItem> GetLinkedComputer() const;

    std::wstring GetTextProperty() const;
    void SetTextProperty(const std::wstring& text);

    // The linked computer is shared with the copy, not copied.
    std::shared_ptr<CBListItem> Clone(const std::shared_ptr<CBListItem>& newParent,
                                      const ChildFilter* filter) const override;
    void UpdateDisplayName() override;

    CBListMachine(const CBListMachine& other);

private:
    std::uint32_t m_clientID = 0;
    std::uint32_t m_sessionID = 0;
    std::uint32_t m_state = 0;
    std::uint32_t m_stateInfo1 = 0;
    std::uint32_t m_stateInfo2 = 0;
    std::shared_ptr<CBListItem> m_linkedComputer;
    std::uint32_t m_machineKind = 0;
    std::wstring m_textProperty;
};

}  // namespace klgui
