#pragma once

#include <string>
#include <vector>

namespace klgui
{

// What the message boxes need beside their window: the final message text
// from placeholders, the titles of button types and the request to the
// desktop processes to keep a partner's remote input away from a box's
// window. Stateless; any thread.
class MessageBoxMediator
{
public:
    // Fills the placeholders of `text` with `replacements` in order: first
    // every "%s" from left to right, then every "@@CUSTOM_DISPLAY_NAME@@",
    // which takes two entries (an account number and a fallback name) and
    // becomes that contact's name. Inserted text is never searched again, so
    // a replacement holding "%s" or "@@" stays as it is. An unknown "@@" tag
    // is logged and it and every later tag stay; a tag without two entries
    // left stays too; entries left over are ignored.
    static std::wstring ReplacePlaceholders(const std::vector<std::wstring>& replacements,
                                            const std::wstring& text);
    // The name shown for a contact: the contact list is not searched outside
    // the full client, so the fallback, or "<unknown user>" without one.
    static std::wstring BuddyName(unsigned accountId, const std::wstring& fallback);
    // The translated title of a button type ("Undefined" for an unknown one).
    static std::wstring TitleForButtonType(int type);

    // Asks the desktop processes (type 38, class 1: 1 the flag as one byte,
    // 2 the window number; mask 4) to block or unblock remote input over the
    // window. A number of 0 or less is refused with a warning; without a
    // service link nothing is sent.
    static void BlockRemoteInput(int windowNumber);
    static void UnblockRemoteInput(int windowNumber);

private:
    static void SendBlockCommand(int windowNumber, bool block);
};

}  // namespace klgui
