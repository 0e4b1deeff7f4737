#pragma once

#include <cstdint>
#include <streambuf>
#include <string>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{

// Readers of typed fields that are each preceded by a 32-bit little-endian
// length, taken from the current position of a stream buffer (the list
// payloads of the contact-list and scheduled-meeting protocols).
//
// Every reader throws CException on the first bad field, after consuming the
// length (and whatever value bytes it read). A length is checked against the
// bytes available before anything is allocated or read: the bytes left in the
// buffer's get area or, when that is empty, the buffer's own estimate of what
// it can still deliver.

// Throws "not enough data" when fewer than 4 bytes are left.
std::uint32_t ReadFieldSize(std::streambuf& buffer);
// Length 4, unsigned little-endian.
std::uint32_t ReadUInt32Field(std::streambuf& buffer);
// Length 1; true when the byte is not 0.
bool ReadBoolField(std::streambuf& buffer);
// UTF-16LE text whose last unit (the terminating zero) is dropped.
std::wstring ReadStringField(std::streambuf& buffer);
// The field's bytes as they are.
std::string ReadByteStringField(std::streambuf& buffer);
ByteArrayTuple ReadBufferField(std::streambuf& buffer);
// Moves past one field.
void SkipField(std::streambuf& buffer);

}  // namespace klhelper
