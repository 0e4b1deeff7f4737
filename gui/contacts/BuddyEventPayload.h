#pragma once

#include <cstdint>
#include <variant>

#include "core/master/InstantSupportData.h"
#include "gui/contacts/tree/BuddyChangeRecords.h"
#include "gui/contacts/tree/BuddyTypes.h"

namespace klgui
{

// What an event of the contact list's signal carries; the event
// (CBuddyClientReceive::eCmd) names which: nothing, an id or a number, a
// flag, or one of the records. Included only where events are raised or
// read, so that the variant stays out of the receiver's header.
using BuddyEventValue =
    std::variant<std::monostate, std::uint32_t, bool, klbuddytypes::EntryRecord,
                 klbuddytypes::MachineRecord, klbuddytypes::ThreeValues, klbuddytypes::TwoValues,
                 klbuddytypes::ComputerStateRecord, klbuddytypes::BuddyResponse,
                 klbuddytypes::MoveRecord, klbuddytypes::RenameRecord,
                 klbuddytypes::ItemPropertyRecord, klbuddytypes::SharedGroupMemberList,
                 klhelper::InstantSupportData>;

struct BuddyEventPayload : BuddyEventValue
{
    using BuddyEventValue::BuddyEventValue;

    // The payload as the type its event carries; std::bad_variant_access
    // for another (a fault of the raising side, never of outside input).
    template <class T>
    const T& As() const
    {
        return std::get<T>(*this);
    }
    // The payload when it is a T, else null.
    template <class T>
    const T* If() const
    {
        return std::get_if<T>(static_cast<const BuddyEventValue*>(this));
    }
    bool Empty() const { return std::holds_alternative<std::monostate>(*this); }
};

}  // namespace klgui
