#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"
#include "gui/mainwindow/ConnectionProperties.h"

// The value encodings inside the parameters of the contact-list commands,
// one reader and one writer per kind, so that requests, answers and the
// tests that play the server encode alike. Readers never throw: a value that
// is absent or malformed reads as absent (0, false, empty). Plain functions,
// any thread.
namespace klgui
{
namespace BuddyValues
{

// u32: 4 bytes little-endian; absent or of another length reads as 0.
std::uint32_t ReadUInt(const klhelper::BCommand& command, std::uint8_t number);
void AddUInt(klhelper::BCommand& command, std::uint8_t number, std::uint32_t value);

// flag: one byte, non-zero = true; absent or of another length is false.
bool ReadFlag(const klhelper::BCommand& command, std::uint8_t number);
void AddFlag(klhelper::BCommand& command, std::uint8_t number, bool value);

// text: UTF-16LE with its terminating zero unit (an empty text is the
// terminator alone).
std::wstring ReadText(const klhelper::BCommand& command, std::uint8_t number);
void AddText(klhelper::BCommand& command, std::uint8_t number, const std::wstring& text);

// narrow text: the bytes of an 8-bit string, no terminator.
std::string ReadNarrowText(const klhelper::BCommand& command, std::uint8_t number);
void AddNarrowText(klhelper::BCommand& command, std::uint8_t number, const std::string& text);

// block: raw bytes; an empty block adds nothing.
klhelper::ByteArrayTuple ReadBlock(const klhelper::BCommand& command, std::uint8_t number);
void AddBlock(klhelper::BCommand& command, std::uint8_t number,
              const klhelper::ByteArrayTuple& block);

// The length-prefixed lists of the command layer: of u32, of texts (UTF-16LE
// without terminator), of blocks and of flags (one byte each). An empty list
// adds nothing; a malformed one reads as empty.
std::vector<std::uint32_t> ReadNumberList(const klhelper::BCommand& command, std::uint8_t number);
void AddNumberList(klhelper::BCommand& command, std::uint8_t number,
                   const std::vector<std::uint32_t>& values);
std::vector<std::wstring> ReadTextList(const klhelper::BCommand& command, std::uint8_t number);
void AddTextList(klhelper::BCommand& command, std::uint8_t number,
                 const std::vector<std::wstring>& texts);
std::vector<klhelper::ByteArrayTuple> ReadBlockList(const klhelper::BCommand& command,
                                                    std::uint8_t number);
void AddBlockList(klhelper::BCommand& command, std::uint8_t number,
                  const std::vector<klhelper::ByteArrayTuple>& blocks);
std::vector<bool> ReadFlagList(const klhelper::BCommand& command, std::uint8_t number);
void AddFlagList(klhelper::BCommand& command, std::uint8_t number, const std::vector<bool>& flags);

// The connection properties in the order senders add them and receivers
// copy them into the tree's property list.
constexpr std::array<std::uint8_t, 11> kConnectionPropertyOrder = {57, 68, 69, 58, 59, 60,
                                                                   61, 62, 70, 63, 64};
// Adds each non-zero value; all zero adds nothing.
void AddConnectionProperties(klhelper::BCommand& command,
                             const klbuddytypes::ConnectionProperties& properties);
// A missing or malformed value reads as 0.
klbuddytypes::ConnectionProperties ReadConnectionProperties(const klhelper::BCommand& command);

// The text of an answer: the local text of the server message number in
// parameter 3 when it has one (1 to 82), else the error text of parameter 14.
std::wstring ReadResponseText(const klhelper::BCommand& response);

}  // namespace BuddyValues
}  // namespace klgui
