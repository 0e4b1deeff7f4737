#pragma once

#include <cstdint>
#include <string>

#include "gui/contacts/receive/CBuddyClientReceive.h"

namespace klgui
{

class CBListRoot;

// The answers to the contact-list requests, for the receiver's own files:
// what a pending request remembers, the handling of its answer by request
// type, the failure calls of a request given up and the error boxes. Main
// thread (the receiver's answers and time-outs); nothing here holds the
// pending table's lock.
namespace BuddyResponses
{

struct PendingEntry
{
    std::uint8_t type = 0;
    bool report = false;
    std::uint32_t entryId = 0;
    PendingCallbacks callbacks;
};

// The answer `response` (its request type already taken from the table) to
// the request `entry`.
void HandleResponse(const klbuddytypes::BuddyResponse& response, const PendingEntry& entry,
                    CBListRoot& root);

// A request given up without its answer: its dropped callback, else its
// result callback with the failure form of its type, once.
void CallFailure(std::uint32_t requestNumber, const PendingEntry& entry);

// An OK message box titled "IDS_ERROR" with `text`. The box stays open
// until the user closes it or CloseErrorBoxes runs.
void ShowErrorBox(const std::wstring& text);
// Closes the error boxes still open (the receiver's shutdown).
void CloseErrorBoxes();

// Asks the signed-in account to sign in again.
void Relogin(CBListRoot& root);

}  // namespace BuddyResponses
}  // namespace klgui
