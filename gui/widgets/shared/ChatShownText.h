#pragma once

#include <cstddef>
#include <string>

namespace klgui
{

// How the chat shows a piece of text it did not write itself (a message, a
// sender's name): never longer than a line may be, and unable to reorder
// anything beside it. Stateless; any thread.

// The most characters (code points) of one line shown: far more than a
// person types in a line; a line of a megabyte would take seconds to lay
// out and bury the history. A longer line is cut there and ends in
// kChatCutMark.
constexpr std::size_t kMaxShownChatLineCharacters = 4096;
// U+2026 HORIZONTAL ELLIPSIS.
constexpr wchar_t kChatCutMark = L'\u2026';

// The line with at most kMaxShownChatLineCharacters characters, followed by
// the mark when it was longer. A character is a code point: the cut never
// falls inside a UTF-8 sequence or between the halves of a UTF-16 surrogate
// pair.
std::wstring CutChatLine(const std::wstring& line);

// The piece isolated as Unicode's bidirectional algorithm (UAX #9)
// recommends for inline text of unknown direction: when it holds explicit
// directional formatting characters (the embeddings, overrides and
// isolates U+202A to U+202E and U+2066 to U+2069) it is wrapped in U+2068
// FIRST STRONG ISOLATE ... U+2069 POP DIRECTIONAL ISOLATE, every embedding,
// override or isolate it leaves open is closed before that end, and a pop
// of an isolate that it never opened (which would end the wrapper early) is
// left out. Each paragraph of the piece is isolated on its own, since a
// paragraph separator ends every isolate. A piece without such characters
// is returned as it is: it cannot change the levels of what follows it.
std::wstring IsolateDirectionalControls(const std::wstring& piece);

// One piece of a chat line as the history shows it: cut, then isolated
// (UTF-8 in and out).
std::string ShownChatPiece(const std::string& piece);

}  // namespace klgui
