#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace klgui
{

// Groups an ID while the user types it into a field: the characters that
// are not part of an ID are removed, a separator is inserted at two
// positions and the text is cut to a maximum length. Subclasses give the
// separator, its positions, the length and a text every ID begins with.
// Stateless; any thread.
class IDFormatter
{
public:
    virtual ~IDFormatter() = default;

    virtual std::wstring Separator() const = 0;
    virtual std::size_t FirstSeparatorIndex() const = 0;
    virtual std::size_t SecondSeparatorIndex() const = 0;
    virtual std::size_t MaximumIDLength() const = 0;
    virtual std::wstring BaseIDString() const = 0;
    // The characters an ID may hold; none means every typed text is dropped.
    virtual std::optional<std::wstring> IDCharacters() const = 0;

    // The base text followed by the ID characters of `text`, with the
    // separators inserted.
    std::wstring ValidateID(const std::wstring& text) const;

    // One edit of the field: the text it should show instead of `proposed`,
    // which was `original` before the edit. Empty when `proposed` may stay
    // (an empty field); otherwise the replacement, with the insertion point
    // at its end.
    std::optional<std::wstring> ReplacementForEdit(const std::wstring& proposed,
                                                   const std::wstring& original) const;
};

// Machine IDs: "123 456 789".
class KLIDFormatter : public IDFormatter
{
public:
    std::wstring Separator() const override { return L" "; }
    std::size_t FirstSeparatorIndex() const override { return 3; }
    std::size_t SecondSeparatorIndex() const override { return 7; }
    std::size_t MaximumIDLength() const override { return 11; }
    std::wstring BaseIDString() const override { return L""; }
    std::optional<std::wstring> IDCharacters() const override { return L"1234567890"; }
};

// Instant-support session codes: "s12-345-678".
class InstantSupportIdFormatter : public IDFormatter
{
public:
    std::wstring Separator() const override { return L"-"; }
    std::size_t FirstSeparatorIndex() const override { return 3; }
    std::size_t SecondSeparatorIndex() const override { return 7; }
    std::size_t MaximumIDLength() const override { return 11; }
    std::wstring BaseIDString() const override { return L"s"; }
    std::optional<std::wstring> IDCharacters() const override { return L"1234567890"; }
};

}  // namespace klgui
