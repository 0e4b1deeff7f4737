#pragma once

// Listens to the contact-list receiver for the interface.
class BuddyClientReceiveListener
{
};
