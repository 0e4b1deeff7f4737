#pragma once

#include <string>

// The lookup of user-visible texts by their IDS_ identifier, for the core
// (wide-string) side of the program. Any thread; never throws for a missing
// text.
//
// The language is chosen on the first lookup and kept for the process: "en"
// once the application delegate is initialised, else the first preferred
// language ("AppleLanguages"), "en" without one. A text is looked up in the
// application's table of the user's language (the first preferred language
// the application has a folder for, else English) and, when missing there,
// in a fallback table:
//  - after the delegate is initialised: the application's table of the
//    chosen language (so English in the ordinary run), with a warning
//    "No translation for stringID: …";
//  - before: the table of the chosen language in the folder that contains
//    the application, which then takes precedence over the application's
//    own text.
// An identifier without a text anywhere is its own text; a null identifier
// gives the empty text and the error "Invalid string id".
std::wstring TranslateStringID(const wchar_t* id);

// The interface objects' lookup: the application's table of the user's
// language (chosen as above), then the application's English table; a text
// that neither holds comes back as itself. Unlike TranslateStringID it logs
// nothing, since windows hand it every text they show, most of them no
// identifiers. Any thread.
std::wstring TranslateWithEnglishFallback(const std::wstring& text);

// Set as the last step of the application delegate's initialiser; switches
// the lookup to its delegate mode. Nothing else clears it.
void SetAppDelegateInitialized(bool initialized);
bool IsAppDelegateInitialized();

// For tests: forgets the chosen language and the loaded tables, so that the
// next lookup starts afresh.
void ResetTranslationStateForTesting();
