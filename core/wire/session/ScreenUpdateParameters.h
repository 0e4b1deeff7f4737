#pragma once

#include <cstdint>

// The command numbers and parameter numbers of screen updates (command types
// 2 and 25) and of the cache command (type 36), one home for the decoder, the tile arrays,
// the tile codecs and the data channel's sender, which lets a newer update
// replace one that has not left.
namespace klshared::ScreenParam
{

// The class of the screen commands, and their types.
constexpr std::uint8_t kCommandClass = 4;
constexpr std::uint8_t kScreenUpdateType = 2;
constexpr std::uint8_t kCacheCommandType = 36;

// The encodings that paint every pixel of their rectangle from their own
// data: run lengths that replace the screen's words, JPEG and a bitmap
// through its colour table.
constexpr std::uint8_t kRunLengths = 2;
constexpr std::uint8_t kJpeg = 5;
constexpr std::uint8_t kPaletteBitmap = 9;

// The minimum size of an entry of the update cache, until a cache command
// sets another.
constexpr std::uint32_t kInitialMinEntrySize = 300;

// Screen updates.
constexpr std::uint8_t kEncoding = 0;
constexpr std::uint8_t kRect = 1;
constexpr std::uint8_t kData = 5;
constexpr std::uint8_t kAckRequest = 6;
constexpr std::uint8_t kSourceX = 8;
constexpr std::uint8_t kSourceY = 9;
constexpr std::uint8_t kColourTable = 11;
constexpr std::uint8_t kPassMarker = 12;
constexpr std::uint8_t kRowStep = 13;
constexpr std::uint8_t kCachedKey = 14;
// Present: the update is never recorded into a session recording.
constexpr std::uint8_t kNotRecorded = 15;
constexpr std::uint8_t kDoNotCache = 16;
constexpr std::uint8_t kJpegHeader = 17;
constexpr std::uint8_t kJpegHeaderKey = 18;
constexpr std::uint8_t kVideoStatus = 20;
constexpr std::uint8_t kFrameNumber = 21;
constexpr std::uint8_t kFragmentCount = 22;
constexpr std::uint8_t kGapFilling = 23;
constexpr std::uint8_t kFragmentsPerFrame = 24;
constexpr std::uint8_t kFirstTile = 25;
constexpr std::uint8_t kFurtherTiles = 27;
constexpr std::uint8_t kColours = 28;
constexpr std::uint8_t kChunks = 29;
constexpr std::uint8_t kTileKeys = 30;
constexpr std::uint8_t kInnerRect = 33;
// u32: a video update's flags; bit 0 marks a key frame.
constexpr std::uint8_t kVideoFlags = 34;
constexpr std::uint8_t kNoRedraw = 35;

// The cache command.
constexpr std::uint8_t kCachingVersion = 1;
constexpr std::uint8_t kMinEntrySize = 2;
constexpr std::uint8_t kRemoveKeys = 3;
constexpr std::uint8_t kStoreWindow = 4;
constexpr std::uint8_t kRestoreWindow = 5;
constexpr std::uint8_t kWindowId = 6;
constexpr std::uint8_t kWindowRect = 7;
constexpr std::uint8_t kStoreLines = 8;
constexpr std::uint8_t kRestoreLines = 9;
constexpr std::uint8_t kResetCaches = 10;
constexpr std::uint8_t kCacheType = 11;
constexpr std::uint8_t kLineFlags = 12;
constexpr std::uint8_t kLineCounter = 14;
constexpr std::uint8_t kMaxCacheSize = 15;

// The viewer's acknowledgement (type 3) of an update that asked for one
// (kAckRequest): the request's value, the update's stream when it names
// one, and one byte set when the video decoder lost frames.
constexpr std::uint8_t kAcknowledgementType = 3;
constexpr std::uint8_t kAckValue = 0;
constexpr std::uint8_t kAckStream = 1;
constexpr std::uint8_t kAckLostFrames = 2;

}  // namespace klshared::ScreenParam
