#pragma once

#include <string>

namespace Json
{
class Value;
}

namespace klhelper
{

// The one reader of JSON texts from outside (policies, customisation files,
// notifications of other processes): every jsoncpp parse of the program goes
// through here. Stateless; any thread; nothing throws.
//
// jsoncpp reads nested arrays and objects by recursion and throws once the
// nesting passes its stack limit; both would end the process on hostile
// input, so the nesting is capped and every exception of the library is
// taken as a malformed text.

// How deep arrays and objects may nest. The documents read here are a few
// levels deep; the cap keeps the recursion of the reader, of Json::Value's
// destruction and of the callers' own walks far from the stack's end.
constexpr unsigned kJsonNestingLimit = 64;

// Reads `text` (UTF-8, comments allowed and dropped) into `root`. False, with
// a reason in `errors`, for a malformed text and one nested deeper than
// kJsonNestingLimit; `root` is then left untouched.
bool ReadJsonText(const std::string& text, Json::Value& root, std::string& errors);
bool ReadJsonText(const std::string& text, Json::Value& root);

}  // namespace klhelper
