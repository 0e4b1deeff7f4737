#pragma once

#include <string>

// Pairs every defaults key of the interface with the settings' key name of
// the same setting. Since the defaults keys are the settings' own constants
// (KLDefaultsKeys.h), a pair cannot differ and the per-pair check has
// nothing to report. Stateless; any thread; nothing in the program calls it.
class KLDefaultsValidation
{
public:
    static void ValidateDefaultsMapping();
    static void ValidateObjCDefault(const std::wstring& defaultsKey,
                                    const std::wstring& settingsKey);
};
