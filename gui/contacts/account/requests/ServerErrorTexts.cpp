#include "gui/contacts/account/requests/ServerErrorTexts.h"

#include "app/text/TranslateStringID.h"

namespace klguibackend
{
namespace Detail
{
namespace
{

constexpr const wchar_t* kGenericServerErrorId = L"IDS_BUDDY_SERVERERROR_1";

// The codes whose text is not their own.
struct TextOverride
{
    int code;
    const wchar_t* id;
};
constexpr TextOverride kTextOverrides[] = {
    {0, kGenericServerErrorId},
    {31, kGenericServerErrorId},
    // "IDS_BUDDY_SERVERERROR_33" is the validation reminder of a successful
    // sign-in (its days and its button), no text for a failure.
    {33, kGenericServerErrorId},
    {56, L"IDS_PWD_CONFIRM_OLD_NOT_CORRECT"},
    {63, kGenericServerErrorId},
};

}  // namespace

std::wstring ServerErrorTextId(int code)
{
    if (code < 0 || code > kLastServerErrorWithText)
    {
        return std::wstring();
    }
    for (const TextOverride& entry : kTextOverrides)
    {
        if (entry.code == code)
        {
            return entry.id;
        }
    }
    return L"IDS_BUDDY_SERVERERROR_" + std::to_wstring(code);
}

std::wstring ServerErrorText(int code)
{
    if (code < kFirstServerErrorWithText || code > kLastServerErrorWithText)
    {
        return std::wstring();
    }
    return TranslateStringID(ServerErrorTextId(code).c_str());
}

}  // namespace Detail
}  // namespace klguibackend
