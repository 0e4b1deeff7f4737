#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/bytes/ByteArrayTuple.h"
#include "core/threads/SignalConnectionDeclarations.h"
#include "gui/contacts/tree/BuddyTypes.h"
#include "gui/mainwindow/CBListItem.h"

namespace klgui
{

// An entry for a numeric ID: its encrypted password, a note and the state
// the server reports. The name is the alias; the shown name is the alias,
// else the ID in decimal. Any thread (see CBListItem); the state signal is
// raised on the thread that changes the state, with no lock of the tree
// held, so a slot may read and change the tree.
class BListComputer : public CBListItem
{
public:
    // From a downloaded entry: the ID is the entry ID; password, note,
    // state and smart access stay empty until their properties come.
    explicit BListComputer(const klbuddytypes::EntryRecord& record);
    // The copy's state signal has no slots.
    BListComputer(const BListComputer& other);
    ~BListComputer() override;

    std::uint32_t GetType() const override { return TypeComputer; }
    std::uint32_t GetClientID() const override;
    // The supported features (the two state values of the base).
    std::uint32_t GetStateInfo1() const override { return GetSupportedFeatures(); }
    std::uint32_t GetStateInfo2() const override { return GetSupportedFeatures2(); }
    std::shared_ptr<CBListItem> Clone(const std::shared_ptr<CBListItem>& newParent,
                                      const ChildFilter* filter) const override;
    void UpdateDisplayName() override;

    std::uint32_t GetSupportedFeatures() const;
    void SetSupportedFeatures(std::uint32_t features);
    std::uint32_t GetSupportedFeatures2() const;
    void SetSupportedFeatures2(std::uint32_t features);
    bool HadConnection() const;
    void SetHadConnection(bool hadConnection);
    // The password as encrypted contact data; the copy shares the bytes.
    klhelper::ByteArrayTuple GetPassword() const;
    void SetPassword(const klhelper::ByteArrayTuple& password);
    std::wstring GetNote() const;
    void SetNote(const std::wstring& note);
    std::uint32_t GetSmartAccessIncoming() const;
    void SetSmartAccessIncoming(std::uint32_t value);
    std::uint32_t GetSmartAccessOutgoing() const;
    void SetSmartAccessOutgoing(std::uint32_t value);

    std::uint32_t GetState() const;
    // Stores the state; raises the state signal afterwards when it changed.
    void SetState(std::uint32_t state);
    boost::signals2::connection ConnectStateChanged(const std::function<void()>& slot);

private:
    struct Signal;

    std::uint32_t m_clientID = 0;
    bool m_hadConnection = false;
    klhelper::ByteArrayTuple m_password;
    std::wstring m_note;
    std::uint32_t m_state = 0;
    std::uint32_t m_smartAccessIncoming = 0;
    std::uint32_t m_smartAccessOutgoing = 0;
    std::uint32_t m_supportedFeatures = 0;
    std::uint32_t m_supportedFeatures2 = 0;
    std::unique_ptr<Signal> m_stateChanged;
};

}  // namespace klgui
