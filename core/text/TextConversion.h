#pragma once

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{

// Conversions between the program's wide strings (4-byte characters), UTF-8
// and UTF-16LE. None of them throws: invalid input is dropped or substituted.

// Whether the code is a Unicode scalar value: at most U+10FFFF and no
// surrogate. Only such values have a UTF-8 or UTF-16 form.
bool IsUnicodeScalarValue(std::uint32_t codePoint);

// UTF-8; characters that are not Unicode scalar values are dropped.
std::string WStringToUtf8(const std::wstring& text);
std::string ToUtf8(const std::wstring& text);
// Wide text from UTF-8; invalid sequences are dropped.
std::wstring Utf8ToWString(const std::string& text);

// UTF-16 units of UTF-8 text (surrogate pairs above U+FFFF); invalid
// sequences are dropped.
std::u16string Utf8ToUtf16(const std::string& text);
// UTF-16 units of wide text (surrogate pairs above U+FFFF); characters that
// are not Unicode scalar values are dropped.
std::u16string WStringToUtf16(const std::wstring& text);
// Wide text from UTF-16 units; surrogate pairs are combined and invalid
// units dropped.
std::wstring Utf16ToWString(const std::u16string& text);

// The platform-string flavours: unconvertible characters become '?' on the
// way out; on the way in, bytes that are not valid UTF-8 give an empty text.
std::string WStringToUtf8CF(const std::wstring& text);
std::wstring Utf8ToWStringCF(const char* text);

// UTF-16LE bytes of the text (surrogate pairs above U+FFFF), plus two zero
// bytes when `withTerminator` is set.
ByteArrayTuple WStringToUtf16Tuple(const std::wstring& text, bool withTerminator);
// Appends the UTF-16LE bytes of the text (no terminator) to `out`.
void AppendUtf16(const std::wstring& text, std::string& out);

// The character of a UTF-16 surrogate pair, or 0 when `high` is no high
// surrogate or `low` no low one.
std::uint32_t CombineSurrogatePair(std::uint32_t high, std::uint32_t low);

// Wide text from UTF-16LE bytes. With `hasTerminator` the last unit is
// dropped (a length below 2 gives an empty text); an odd trailing byte is
// ignored; surrogate pairs are combined and invalid units dropped.
std::wstring Utf16ToWString(const std::uint8_t* bytes, std::size_t byteLength, bool hasTerminator);
std::wstring Utf16TupleToWString(const ByteArrayTuple& tuple, bool hasTerminator);

// The tuple's bytes as a narrow string.
std::string TupleToString(const ByteArrayTuple& tuple);

// One 16-bit unit per character (low 16 bits, no surrogate pairs) and a zero
// unit at the end; the caller frees the array with delete[].
std::uint16_t* WStringToUtf16Units(const std::wstring& text);
// One character per unit, no surrogate decoding.
std::wstring Utf16UnitsToWString(const std::uint16_t* units, std::size_t count);

std::wstring IntToString(std::int32_t value);
// The decimal digits of the value, with leading zeros up to `width` digits
// (a minus sign comes before them): ZeroPadded(7, 3) is "007".
std::wstring ZeroPadded(std::int64_t value, std::size_t width);
// The text as a decimal signed 32-bit number, or `defaultValue` when it is
// empty or not entirely such a number.
std::int32_t StringToInt(const std::wstring& text, std::int32_t defaultValue);

std::wstring StreamToString(const std::wostringstream& stream);

}  // namespace klhelper
