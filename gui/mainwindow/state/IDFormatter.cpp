/*
 * Filters typed text down to the permitted characters behind the base text and then groups it.
 * ReplacementForEdit runs this on every non-empty edit except the removal of a lone separator, and
 * cuts the result to the maximum length.
 */
#include "gui/mainwindow/state/IDFormatter.h"

namespace klgui
{

std::wstring IDFormatter::ValidateID(const std::wstring& text) const
{
    std::wstring id = BaseIDString();
    const auto allowed = IDCharacters();
    if (!allowed)
    {
        return id;
    }
    for (const wchar_t character : text)
    {
        if (allowed->find(character) != std::wstring::npos)
        {
            id += character;
        }
    }
    const std::wstring separator = Separator();
    // The second index counts the first separator: with " " at 3 and 7, "1234567" becomes "123
    // 4567" and then "123 456 7".
    if (id.size() >= FirstSeparatorIndex())
    {
        id.insert(FirstSeparatorIndex(), separator);
    }
    if (id.size() >= SecondSeparatorIndex())
    {
        id.insert(SecondSeparatorIndex(), separator);
    }
    return id;
}

std::optional<std::wstring> IDFormatter::ReplacementForEdit(const std::wstring& proposed,
                                                            const std::wstring& original) const
{
    if (proposed.empty())
    {
        return std::nullopt;
    }
    // What the edit took away: the original without every occurrence of the
    // proposed text.
    std::wstring removed = original;
    for (std::size_t at = removed.find(proposed); at != std::wstring::npos;
         at = removed.find(proposed, at))
    {
        removed.erase(at, proposed.size());
    }
    std::wstring replacement;
    // "123 " edited to "123" leaves " " here, so the field shows "12"; ValidateID would put the
    // separator straight back.
    if (removed == Separator())
    {
        // Backspace over a separator takes the character before it too.
        replacement = proposed.substr(0, proposed.size() - 1);
    }
    else
    {
        replacement = ValidateID(proposed);
    }
    if (replacement.size() > MaximumIDLength())
    {
        replacement.resize(MaximumIDLength());
    }
    return replacement;
}

}  // namespace klgui
