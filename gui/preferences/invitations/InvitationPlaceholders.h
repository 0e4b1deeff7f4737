#pragma once

#include <map>
#include <string>

namespace klgui
{

// The values of an invitation's placeholders ("@@NAME@@" and the like), in
// ascending order of their keys' character codes. Made with the defaults:
// the session and presentation passwords, the meeting name, the product's
// links, the own ID ("@@SHORT_ID@@" in digits, "@@ID@@" in groups of three),
// the version, the conference-call text and sample meeting values
// ("mxx-xxx-xxx", "8:00" …) that the meeting builders replace. The defaults
// are read from the user settings and the localised texts when the map is
// made. Main thread.
class InvitationPlaceholders
{
public:
    using Map = std::map<std::wstring, std::wstring>;

    // The defaults, read now.
    InvitationPlaceholders();
    // Exactly these values (no defaults).
    explicit InvitationPlaceholders(Map values);

    // Sets or replaces a value; an empty key is ignored.
    void SetPlaceholder(const std::wstring& key, const std::wstring& value);
    const Map& Values() const { return m_values; }
    // The value of a key; empty when there is none.
    std::wstring Value(const std::wstring& key) const;

    // The conference-call text of texts that do not set their own: with
    // "AudioConference_MainMode" 1 the user's "CustomConferenceText" when
    // "ConferenceSelection" is 2, else the dial-in text with sample numbers;
    // empty with any other mode.
    static std::wstring DefaultConferenceCallText();

private:
    Map m_values;
};

// Replaces the placeholders in the text, key after key in the map's order:
// each occurrence of a key, searched from the start, gives way to its value
// (an empty value removes the key). Only the text as written is searched:
// a value inserted for one key is never searched again, neither by its own
// key nor by a later one, so a name or a partner's conference text holding
// "@@PW@@" cannot pull the session password into a mail.
std::wstring ReplacePlaceholders(const InvitationPlaceholders& placeholders,
                                 const std::wstring& text);

}  // namespace klgui
