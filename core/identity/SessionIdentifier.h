#pragma once

#include <cstdint>
#include <string>

namespace klhelper
{

// An identifier that users type and see: a kind letter and a number,
// written s12-345-678 (ToString) or s12345678 (ToCompactString), or a
// special text of the kind that stands for "no number yet". Plain value;
// copy freely between threads.
class GenericSessionIdentifier
{
public:
    static constexpr int kSupportSessionLetter = L's';
    static constexpr int kMeetingLetter = L'm';

    // A support-session identifier with that number.
    explicit GenericSessionIdentifier(std::int32_t number = 0);
    virtual ~GenericSessionIdentifier();
    GenericSessionIdentifier(const GenericSessionIdentifier&) = default;
    GenericSessionIdentifier& operator=(const GenericSessionIdentifier&) = default;

    // The special text when special, else the letter and the number in
    // groups: at least 2 digits, "-", 3 digits, "-", 3 digits.
    std::wstring ToString() const;
    // The letter and the number with at least 8 digits.
    std::wstring ToCompactString() const;

    const std::wstring& GetText() const { return m_text; }
    int GetType() const { return m_type; }
    std::int32_t GetNumber() const { return m_number; }
    bool IsSpecial() const { return m_isSpecial; }

protected:
    // Parses user text for the kind (letter, special text). Never fails:
    // text that is not the kind's letter followed by digits (dashes are
    // ignored) gives number 0.
    GenericSessionIdentifier(const std::wstring& input, int letter,
                             const std::wstring& specialText);
    // The kind's identifier with that number; its text is the special text.
    GenericSessionIdentifier(std::int32_t number, int letter, const std::wstring& specialText);

private:
    std::wstring m_text;
    int m_type = kSupportSessionLetter;
    std::int32_t m_number = 0;
    bool m_isSpecial = false;
};

// An instant-support session ("s"); its special text is empty, so an empty
// or blank input is the special form.
class SupportSessionIdentifier : public GenericSessionIdentifier
{
public:
    explicit SupportSessionIdentifier(std::int32_t number = 0);
    explicit SupportSessionIdentifier(const std::wstring& input);
    ~SupportSessionIdentifier() override;
    SupportSessionIdentifier(const SupportSessionIdentifier&) = default;
    SupportSessionIdentifier& operator=(const SupportSessionIdentifier&) = default;
};

// A meeting ("m"); its special text is "SPECIAL_ID_NEW_MEETING".
class MeetingIdentifier : public GenericSessionIdentifier
{
public:
    static constexpr const wchar_t* kNewMeetingText = L"SPECIAL_ID_NEW_MEETING";

    explicit MeetingIdentifier(const std::wstring& input);
    // The meeting of that number (as the master's meeting records carry it).
    explicit MeetingIdentifier(std::int32_t number);
    ~MeetingIdentifier() override;
    MeetingIdentifier(const MeetingIdentifier&) = default;
    MeetingIdentifier& operator=(const MeetingIdentifier&) = default;
};

}  // namespace klhelper
