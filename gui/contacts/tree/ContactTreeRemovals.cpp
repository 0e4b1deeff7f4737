#include "gui/contacts/tree/ContactTreeRemovals.h"
#include "gui/contacts/BuddyEventPayload.h"

#include <cstdint>
#include <memory>

#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/tree/BListComputer.h"
#include "gui/contacts/tree/BListContact.h"
#include "gui/contacts/tree/BuddyTypes.h"
#include "gui/contacts/tree/CBListGroup.h"
#include "gui/contacts/tree/CBListRoot.h"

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

void RemoveFromTree(CBuddyClientReceive::eCmd event, const BuddyEventPayload& data)
{
    const auto root = CBListRoot::GetInstance();
    if (!root || data.Empty())
    {
        return;
    }
    switch (event)
    {
        case CBuddyClientReceive::BC_REMOVE_BUDDY:
            RemoveEntry(*root, root->GetItem(data.As<std::uint32_t>()));
            return;
        // A confirmed delete of this interface names the contact by its
        // account and the computer by its machine ID.
        case CBuddyClientReceive::BC_CONTACT_DELETED:
            RemoveEntry(*root, root->GetBuddy(data.As<std::uint32_t>()));
            return;
        case CBuddyClientReceive::BC_COMPUTER_DELETED:
            RemoveEntry(*root, root->GetComputerByClientID(data.As<std::uint32_t>(), false));
            return;
        case CBuddyClientReceive::BC_REMOVE_GROUP:
            root->RemoveChild(data.As<std::uint32_t>(), CBListItem::TypeGroup);
            return;
        case CBuddyClientReceive::BC_REMOVE_MACHINE:
        {
            // The entry, the machine's client ID and the machine ID.
            const auto& gone = data.As<klbuddytypes::ThreeValues>();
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
