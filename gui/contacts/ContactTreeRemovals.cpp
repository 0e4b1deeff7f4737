#include "gui/contacts/ContactTreeRemovals.h"

#include <cstdint>

#include "gui/contacts/BListContact.h"
#include "gui/contacts/BuddyTypes.h"
#include "gui/contacts/CBListGroup.h"
#include "gui/contacts/CBListRoot.h"
#include "gui/contacts/CBuddyClientReceive.h"

namespace klgui
{

namespace
{

void RemoveFromTree(CBuddyClientReceive::eCmd event, const void* data)
{
    const auto root = CBListRoot::GetInstance();
    if (!root || !data)
    {
        return;
    }
    switch (event)
    {
        case CBuddyClientReceive::BC_REMOVE_BUDDY:
        {
            const std::uint32_t entryID = *static_cast<const std::uint32_t*>(data);
            const auto entry = root->GetItem(entryID);
            const auto group = entry ? root->GetGroupByBuddyID(entryID) : nullptr;
            if (group)
            {
                group->RemoveChild(entryID, entry->GetType());
            }
            return;
        }
        case CBuddyClientReceive::BC_REMOVE_GROUP:
            root->RemoveChild(*static_cast<const std::uint32_t*>(data), CBListItem::TypeGroup);
            return;
        case CBuddyClientReceive::BC_REMOVE_MACHINE:
        {
            // The entry, the machine's client ID and the machine ID.
            const auto& gone = *static_cast<const klbuddytypes::ThreeValues*>(data);
            if (const auto contact = root->GetContact(gone[0]))
            {
                contact->RemoveChild(gone[2], CBListItem::TypeMachine);
            }
            return;
        }
        default:
            return;
    }
}

}  // namespace

boost::signals2::connection ConnectContactTreeRemovals()
{
    return CBuddyClientReceive::ConnectBuddyCommandReceived(&RemoveFromTree);
}

}  // namespace klgui
