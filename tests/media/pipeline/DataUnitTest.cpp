/*
 * Pins down what the units travelling through the media pipeline report about themselves and what
 * their duplicates carry over. A table gives one row per kind, with a factory and the expected
 * outcomes; one looping test builds a fresh unit from each row, stamps it, duplicates it through
 * Clone, CreateEmpty and CopyFrom, and compares the results with ExpectSameContents. The later
 * tests cover what the table has no column for: flags and formats kept by empty units, the order
 * inside a bundle, the formats derived from constructor arguments, and copies between mono frames
 * of unequal length.
 */
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/errors/CException.h"
#include "media/audio/capture/ControlDataMuteChannel.h"
#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "media/pipeline/units/AudioFramePCMInt16.h"
#include "media/pipeline/units/ControlData.h"
#include "media/pipeline/units/FusionData.h"
#include "media/voip/AudioFrameEncoded.h"

namespace
{

using namespace MultimediaPipeline;
using klmultimedia::AudioFrame;
using klmultimedia::AudioFrameEncoded;
using klmultimedia::AudioFrameMonoPCMInt16;
using klmultimedia::AudioFramePCMInt16;
using klmultimedia::DataTypeAudioFramePCM;

// 480 samples per channel with two channels make 960 interleaved samples, the count
// FrameFormatsFollowFromTheirConstruction expects of the interleaved frame; the mono frame built
// from the same format has 480.
DataTypeAudioFramePCM StereoFormat()
{
    DataTypeAudioFramePCM format;
    format.SetSamplesAndRate(480, 48000);
    format.SetChannels(2);
    format.SetBytesPerSample(2);
    return format;
}

// Each value differs from what a fresh unit holds, so a base field that is not carried over shows
// up as 0. The time stamp is negative and lies below the 32-bit minimum of -2147483648, so a copy
// through a narrower type would no longer compare equal.
void Stamp(Data& unit)
{
    unit.SetTimeStamp(-7000000000LL);
    unit.SetContentState(1);
    unit.SetSequenceNumber(41);
}

struct UnitCase
{
    const char* name;
    int kind;
    int typeId;
    bool isStream;
    // A factory instead of a ready unit, because the test stamps what it gets and must find the
    // defaults in place first. The std::function lets lambdas returning different shared_ptr types
    // share one table column.
    std::function<std::shared_ptr<Data>()> make;
    // What Clone and CopyFrom carry over: the base fields or nothing.
    bool copiesBaseFields;
    // Interleaved frames refuse to be duplicated.
    bool duplicates;
    // A mute unit's sequence number is its message.
    bool emptyKeepsSequence = false;
};

// The fields every audio frame adds, set apart from their defaults.
void MarkLost(AudioFrame& frame)
{
    frame.SetLossFlag(1);
    frame.SetGain(0.25f);
}

// Kinds run from 1 to 8 and differ per row, while the type id is shared by a family: 1 for the
// bundle, 2 for the control units, 3 for both PCM frames and 4 for the encoded one. Only ids 3 and
// 4 count as stream data. Rows that leave out the last value get false for emptyKeepsSequence.
const UnitCase kUnitCases[] = {
    {"bundle", 1, 1, false,
     []
     {
         return std::make_shared<FusionData>(
             FusionData::Items{std::make_shared<ControlDataEndOfStream>()});
     },
     false, true},
    {"sender status", 2, 2, false,
     []
     {
         auto unit = std::make_shared<ControlDataSenderStatus>();
         unit->SetStatus(1);
         return unit;
     },
     true, true},
    {"mute", 3, 2, false, [] { return std::make_shared<klmultimedia::ControlDataMuteChannel>(12); },
     true, true, true},
    {"reset", 4, 2, false, [] { return std::make_shared<ControlDataReset>(1); }, true, true},
    {"end of stream", 5, 2, false, [] { return std::make_shared<ControlDataEndOfStream>(); }, false,
     true},
    {"mono frame", 6, 3, true,
     []
     {
         auto frame = std::make_shared<AudioFrameMonoPCMInt16>(16000, 320);
         for (int i = 0; i < 320; ++i)
         {
             // The ramp runs from -15000 to 319 * 97 - 15000 = 15943, which fits 16 bits without
             // wrapping. No two samples are equal, so a shifted or missing sample fails the
             // comparison.
             frame->GetSamples()[i] = static_cast<std::int16_t>(i * 97 - 15000);
         }
         MarkLost(*frame);
         return frame;
     },
     true, true},
    {"interleaved frame", 7, 3, true,
     [] { return std::make_shared<AudioFramePCMInt16>(StereoFormat()); }, true, false},
    {"encoded frame", 8, 4, true,
     []
     {
         auto frame = std::make_shared<AudioFrameEncoded>();
         frame->GetFormat().SetSamplesAndRate(320, 16000);
         // The array form of shared_ptr releases the bytes with delete[]. The length 3 is repeated
         // as a literal in ExpectSameContents, so both places have to change together.
         frame->SetPayload(3, std::shared_ptr<const std::uint8_t[]>(new std::uint8_t[3]{7, 8, 9}));
         MarkLost(*frame);
         return frame;
     },
     true, true},
};

// The contents that only some kinds carry beyond the base fields.
void ExpectSameContents(const Data& original, const Data& copy)
{
    // The pointer casts on the original choose which checks apply, and several may: a mono frame
    // passes through its own block and the one for all audio frames. The reference casts on the
    // copy throw std::bad_cast if the duplicate is of another class, which fails the test.
    if (auto* status = dynamic_cast<const ControlDataSenderStatus*>(&original))
    {
        EXPECT_EQ(dynamic_cast<const ControlDataSenderStatus&>(copy).GetStatus(),
                  status->GetStatus());
    }
    if (auto* reset = dynamic_cast<const ControlDataReset*>(&original))
    {
        EXPECT_EQ(dynamic_cast<const ControlDataReset&>(copy).GetFlag(), reset->GetFlag());
    }
    if (auto* frame = dynamic_cast<const AudioFrameMonoPCMInt16*>(&original))
    {
        const auto& copied = dynamic_cast<const AudioFrameMonoPCMInt16&>(copy);
        // The counts must agree before std::equal runs, as it reads that many samples from the
        // copy. A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(copied.GetSampleCount(), frame->GetSampleCount());
        EXPECT_TRUE(std::equal(frame->GetSamples(), frame->GetSamples() + frame->GetSampleCount(),
                               copied.GetSamples()));
        EXPECT_EQ(copied.GetSampleRate(), 16000u);
    }
    if (auto* frame = dynamic_cast<const AudioFrame*>(&original))
    {
        const auto& copied = dynamic_cast<const AudioFrame&>(copy);
        EXPECT_EQ(copied.GetLossFlag(), frame->GetLossFlag());
        EXPECT_EQ(copied.GetGain(), frame->GetGain());
    }
    if (auto* frame = dynamic_cast<const AudioFrameEncoded*>(&original))
    {
        const auto& copied = dynamic_cast<const AudioFrameEncoded&>(copy);
        ASSERT_EQ(copied.GetPayloadLength(), 3u);
        // This compares the addresses of the two buffers, so a clone that merely shared the
        // original's payload would fail here although its bytes match.
        EXPECT_NE(copied.GetPayload(), frame->GetPayload()) << "the bytes are copied";
        EXPECT_TRUE(std::equal(frame->GetPayload().get(), frame->GetPayload().get() + 3,
                               copied.GetPayload().get()));
    }
    if (auto* bundle = dynamic_cast<const FusionData*>(&original))
    {
        EXPECT_TRUE(dynamic_cast<const FusionData&>(copy).GetItems().empty())
            << "a bundle is never duplicated with its members";
        (void)bundle;
    }
}

TEST(DataUnitTest, EveryKindReportsItselfAndDuplicatesAsItsClassSays)
{
    for (const UnitCase& unitCase : kUnitCases)
    {
        SCOPED_TRACE(unitCase.name);
        const std::shared_ptr<Data> unit = unitCase.make();
        // The defaults have to be read before Stamp overwrites them. The mute unit is the
        // exception among them: built with 12, it already reports 12 as its sequence number.
        EXPECT_EQ(unit->GetTimeStamp(), 0);
        EXPECT_EQ(unit->GetContentState(), 0);
        EXPECT_EQ(unit->GetSequenceNumber(), unitCase.kind == 3 ? 12 : 0);
        EXPECT_EQ(unit->GetKind(), unitCase.kind);
        EXPECT_EQ(unit->GetDataType().GetTypeId(), unitCase.typeId);
        EXPECT_EQ(unit->GetDataType().IsStreamData(), unitCase.isStream);
        Stamp(*unit);

        if (!unitCase.duplicates)
        {
            try
            {
                // If Clone did return, the delete frees its result before the failure is recorded.
                // A try block is used instead of EXPECT_THROW so that the message can be compared
                // too.
                delete unit->Clone();
                ADD_FAILURE() << "Clone did not throw";
            }
            catch (const klhelper::CException& error)
            {
                EXPECT_STREQ(error.what(), "The method or operation is not implemented.");
            }
            EXPECT_THROW(delete unit->CreateEmpty(), klhelper::CException);
            // The rest of the loop needs a real clone, which this kind does not give.
            continue;
        }

        const std::unique_ptr<Data> clone(unit->Clone());
        ASSERT_TRUE(clone);
        EXPECT_EQ(clone->GetKind(), unitCase.kind);
        EXPECT_EQ(clone->GetTimeStamp(), unitCase.copiesBaseFields ? unit->GetTimeStamp() : 0);
        EXPECT_EQ(clone->GetContentState(), unitCase.copiesBaseFields ? 1 : 0);
        EXPECT_EQ(clone->GetSequenceNumber(), unitCase.copiesBaseFields ? 41 : 0);
        ExpectSameContents(*unit, *clone);

        const std::unique_ptr<Data> empty(unit->CreateEmpty());
        EXPECT_EQ(empty->GetKind(), unitCase.kind);
        // The empty unit is made after stamping, so the mute unit hands on 41 and not the 12 it
        // was built with.
        EXPECT_EQ(empty->GetSequenceNumber(), unitCase.emptyKeepsSequence ? 41 : 0);
        EXPECT_EQ(empty->GetTimeStamp(), 0);
        EXPECT_EQ(empty->GetDataType().GetTypeId(), unitCase.typeId);
        // Filling an empty unit has to end in the same state as Clone. For the bundle and the end
        // of stream this means that the sequence number stays 0 even after the copy.
        empty->CopyFrom(*unit);
        EXPECT_EQ(empty->GetSequenceNumber(), unitCase.copiesBaseFields ? 41 : 0);
        ExpectSameContents(*unit, *empty);
    }
}

TEST(DataUnitTest, EmptyOnesOfFlaggedAndStatusUnitsKeepOnlyWhatTheirClassSays)
{
    ControlDataReset reset(1);
    EXPECT_EQ(std::unique_ptr<Data>(reset.CreateEmpty())->GetKind(), 4);
    // The temporary unique_ptr lives until the end of the full expression, so the reference cast
    // from it is still valid when GetFlag is read.
    EXPECT_EQ(
        dynamic_cast<ControlDataReset&>(*std::unique_ptr<Data>(reset.CreateEmpty())).GetFlag(), 1);
    ControlDataSenderStatus status;
    status.SetStatus(1);
    EXPECT_EQ(dynamic_cast<ControlDataSenderStatus&>(*std::unique_ptr<Data>(status.CreateEmpty()))
                  .GetStatus(),
              0);
}

TEST(DataUnitTest, AnEncodedFramesCloneHasTheDefaultFormatAndItsEmptyOneTheSame)
{
    AudioFrameEncoded frame;
    frame.GetFormat().SetSamplesAndRate(320, 16000);
    EXPECT_EQ(dynamic_cast<const klmultimedia::DataTypeAudioFrame&>(
                  std::unique_ptr<Data>(frame.Clone())->GetDataType())
                  .GetSamplesPerFrame(),
              0u);
    // The two duplicates differ: the clone falls back to 0 samples per frame, while the empty
    // frame keeps the 320 set above but has no payload.
    const std::unique_ptr<Data> empty(frame.CreateEmpty());
    EXPECT_EQ(dynamic_cast<const klmultimedia::DataTypeAudioFrame&>(empty->GetDataType())
                  .GetSamplesPerFrame(),
              320u);
    EXPECT_EQ(dynamic_cast<const AudioFrameEncoded&>(*empty).GetPayloadLength(), 0u);
}

TEST(DataUnitTest, ABundleKeepsItsMembersInOrder)
{
    const FusionData::Items items{std::make_shared<ControlDataEndOfStream>(),
                                  std::make_shared<ControlDataSenderStatus>(),
                                  std::make_shared<AudioFrameMonoPCMInt16>(8000, 80)};
    const FusionData bundle(items);
    // Items compare as shared pointers, so this demands the very same objects in the same order,
    // not merely equal ones.
    EXPECT_EQ(bundle.GetItems(), items);
}

TEST(DataUnitTest, FrameFormatsFollowFromTheirConstruction)
{
    const AudioFrameMonoPCMInt16 mono(16000, 320);
    // 320 samples at 16000 per second last 20 ms, and 160 last 10 ms. At 48000 there are 48
    // samples to a millisecond, so 100 samples give 2 with the remainder cut off.
    EXPECT_EQ(mono.GetFormat().GetSamplesPerFrame(), 320u);
    EXPECT_EQ(mono.GetFormat().GetChannels(), 1u);
    EXPECT_EQ(mono.GetFormat().GetBytesPerSample(), 2u);
    EXPECT_EQ(mono.GetFormat().GetFrameDuration(), 20.0);
    EXPECT_EQ(mono.GetSampleRate(), 16000u);
    EXPECT_EQ(AudioFrameMonoPCMInt16(16000, 160).GetFormat().GetFrameDuration(), 10.0);
    // Whole milliseconds, as the partners compute them.
    EXPECT_EQ(AudioFrameMonoPCMInt16(48000, 100).GetFormat().GetFrameDuration(), 2.0);

    EXPECT_EQ(AudioFramePCMInt16(StereoFormat()).GetSampleCount(), 960);
    EXPECT_EQ(AudioFrameMonoPCMInt16(StereoFormat()).GetSampleCount(), 480)
        << "a mono frame of a stereo format takes only the samples per frame";
    EXPECT_ANY_THROW(AudioFrameMonoPCMInt16(16000, -1));
}

TEST(DataUnitTest, CopyingIntoAMonoFrameNeverReadsPastTheSource)
{
    AudioFrameMonoPCMInt16 small(16000, 160);
    std::fill_n(small.GetSamples(), 160, std::int16_t{-3});
    AudioFrameMonoPCMInt16 large(16000, 320);
    std::fill_n(large.GetSamples(), 320, std::int16_t{9});
    large.CopyFrom(small);
    // The first 160 samples come from the source and the other 160 become 0; the old value 9 must
    // not survive behind the copied part.
    EXPECT_EQ(std::count(large.GetSamples(), large.GetSamples() + 160, -3), 160);
    EXPECT_EQ(std::count(large.GetSamples() + 160, large.GetSamples() + 320, 0), 160);

    // In the other direction the destination sets the limit: only the first 160 of the 320 samples
    // fit, and those are the -3 values.
    small.CopyFrom(large);
    EXPECT_EQ(std::count(small.GetSamples(), small.GetSamples() + 160, -3), 160);
}

}  // namespace
