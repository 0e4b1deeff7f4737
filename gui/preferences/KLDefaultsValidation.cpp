/*
 * Hands each defaults key to the pair check as both names; the check itself does nothing.
 */
#include "gui/preferences/KLDefaultsValidation.h"

#include "gui/preferences/KLDefaultsKeys.h"

void KLDefaultsValidation::ValidateDefaultsMapping()
{
    for (const auto& key : KLDefaultsKeys::AllDefaultsKeys())
    {
        ValidateObjCDefault(key, key);
    }
}

void KLDefaultsValidation::ValidateObjCDefault(const std::wstring&, const std::wstring&) {}
