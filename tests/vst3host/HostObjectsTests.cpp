// The harness's own host objects, which the plug-in tests rely on.

#include "HostObjects.h"

#include <gtest/gtest.h>

using namespace Steinberg;

TEST (MemoryStream, WritesSeeksAndReadsLikeAHostsStream)
{
    // owned takes the one reference the stream is born with, so the stream is destroyed when this
    // pointer goes out of scope.
    auto stream = owned (new vst3host::MemoryStream());
    char text[] = "abcdef";
    int32 count = 0;
    ASSERT_EQ (stream->write (text, 6, &count), kResultOk);
    EXPECT_EQ (count, 6);

    int64 position = -1;
    // Position 2 of the six bytes written, so only four remain for the read below.
    ASSERT_EQ (stream->seek (2, IBStream::kIBSeekSet, &position), kResultOk);
    EXPECT_EQ (position, 2);

    // Zero-filled so that, once four bytes land in read[0..3], read[4] ends the C string
    // EXPECT_STREQ compares.
    char read[8] {};
    ASSERT_EQ (stream->read (read, 8, &count), kResultOk);
    EXPECT_EQ (count, 4);   // only what is left
    EXPECT_STREQ (read, "cdef");

    // At the end, a read still succeeds but delivers nothing.
    ASSERT_EQ (stream->read (read, 8, &count), kResultOk);
    EXPECT_EQ (count, 0);

    // The end is at 6, so -1 gives 5, while -7 would give -1 and is refused; the write below
    // relies on that refusal leaving the position at 5.
    ASSERT_EQ (stream->seek (-1, IBStream::kIBSeekEnd, &position), kResultOk);
    EXPECT_EQ (position, 5);
    EXPECT_EQ (stream->seek (-7, IBStream::kIBSeekEnd, nullptr), kInvalidArgument);

    // Writing inside overwrites, writing past the end grows the data.
    ASSERT_EQ (stream->write (text, 3, &count), kResultOk);
    EXPECT_EQ (std::string (stream->data().begin(), stream->data().end()), "abcdeabc");

    int64 size = 0;
    ASSERT_EQ (stream->getStreamSize (size), kResultOk);
    EXPECT_EQ (size, 8);

    void* sizeable = nullptr;
    // queryInterface hands out a counted reference, which is given back here so the count still
    // reaches zero at scope end.
    ASSERT_EQ (stream->queryInterface (ISizeableStream::iid, &sizeable), kResultOk);
    static_cast<ISizeableStream*> (sizeable)->release();
}

TEST (ParameterChanges, KeepsOneQueuePerParameterAndEmptiesForTheNextBlock)
{
    vst3host::ParameterChanges changes;
    changes.add (7, 0, 0.25);
    changes.add (9, 0, 0.5);
    changes.add (7, 64, 0.75);
    ASSERT_EQ (changes.getParameterCount(), 2);

    auto* first = changes.getParameterData (0);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getParameterId(), 7u);
    ASSERT_EQ (first->getPointCount(), 2);

    int32 offset = -1;
    Vst::ParamValue value = -1.0;
    ASSERT_EQ (first->getPoint (1, offset, value), kResultOk);
    EXPECT_EQ (offset, 64);
    EXPECT_EQ (value, 0.75);
    EXPECT_EQ (first->getPoint (2, offset, value), kInvalidArgument);
    EXPECT_EQ (changes.getParameterData (2), nullptr);

    // Only the use count drops. The queue that held parameter 7 is reused for 9, and its point
    // count of 1 shows that reset dropped the old points.
    changes.clear();
    EXPECT_EQ (changes.getParameterCount(), 0);

    changes.add (9, 0, 1.0);
    ASSERT_EQ (changes.getParameterCount(), 1);
    EXPECT_EQ (changes.getParameterData (0)->getParameterId(), 9u);
    EXPECT_EQ (changes.getParameterData (0)->getPointCount(), 1);
}
