#include "gui/contacts/ContactTreeRemovals.h"

#include <cstdint>
#include <memory>

#include "gui/contacts/BListComputer.h"
#include "gui/contacts/BListContact.h"
#include "gui/contacts/BuddyTypes.h"
#include "gui/contacts/CBListGroup.h"
#include "gui/contacts/CBListRoot.h"
#include "gui/contacts/CBuddyClientReceive.h"

namespace klgui
{

namespace
{

void RemoveEntry(CBListRoot& root, const std::shared_ptr<CBListItem>& entry)
{
    if (!entry)
    {
        return;
    }
    if (const auto group = root.GetGroupByBuddyID(entry->GetID()))
    {
        group->RemoveChild(entry->GetID(), entry->GetType());
    }
}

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
            RemoveEntry(*root, root->GetItem(*static_cast<const std::uint32_t*>(data)));
            return;
        // A confirmed delete of this interface names the contact by its
        // account and the computer by its machine ID.
        case CBuddyClientReceive::BC_CONTACT_DELETED:
            RemoveEntry(*root, root->GetBuddy(*static_cast<const std::uint32_t*>(data)));
            return;
        case CBuddyClientReceive::BC_COMPUTER_DELETED:
            RemoveEntry(*root, root->GetComputerByClientID(*static_cast<const std::uint32_t*>(data),
                                                           false));
            return;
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
