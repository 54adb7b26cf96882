/*
 * Implements the host-side VST3 objects that the tests hand to the module. Each class answers
 * queryInterface with the QUERY_INTERFACE macro, which returns early on a match, and sets the out
 * pointer to null otherwise. ParameterChanges keeps a pool of heap-owned ParamValueQueue objects
 * and counts the ones in use, so a queue is reused through reset instead of being reallocated.
 * ComponentHandler appends every edit and restart call to a mutex-guarded log that tests read as a
 * copy. MemoryStream is a growable byte vector with its own read/write position that may sit past
 * the end.
 */
#include "HostObjects.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vst3host
{

using namespace Steinberg;

//==============================================================================
HostApplication::HostApplication (std::string hostName) : name (std::move (hostName)) {}

// Each call increments nameRequestCount. Each byte goes through unsigned char before widening, so
// a byte of 0xE9 becomes 0x00E9 instead of a sign-extended value.
tresult PLUGIN_API HostApplication::getName (Vst::String128 out)
{
    ++nameRequestCount;
    // 127 units leave room for the terminator in the 128-unit String128: a 200-character name
    // gives units 0..126 and a 0 at index 127.
    const auto length = std::min<std::size_t> (name.size(), 127);

    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<Vst::TChar> (static_cast<unsigned char> (name[i]));

    out[length] = 0;
    return kResultOk;
}

// Nothing is created whatever the IDs are; the out pointer is cleared and kNotImplemented is
// returned.
tresult PLUGIN_API HostApplication::createInstance (TUID, TUID, void** obj)
{
    // This host makes no messages or attribute lists; the module connects its parts directly.
    *obj = nullptr;
    return kNotImplemented;
}

tresult PLUGIN_API HostApplication::queryInterface (const TUID queried, void** obj)
{
    // A query for FUnknown is answered with the IHostApplication pointer, so both IDs give the
    // same object with one more reference.
    QUERY_INTERFACE (queried, obj, FUnknown::iid, Vst::IHostApplication)
    QUERY_INTERFACE (queried, obj, Vst::IHostApplication::iid, Vst::IHostApplication)
    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
EmptyContext::EmptyContext() = default;

// Only FUnknown is answered, so a plug-in that asks this context for IHostApplication gets
// kNoInterface.
tresult PLUGIN_API EmptyContext::queryInterface (const TUID queried, void** obj)
{
    QUERY_INTERFACE (queried, obj, FUnknown::iid, FUnknown)
    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
void ParamValueQueue::reset (Vst::ParamID id)
{
    // Gives the queue a new parameter and drops the previous parameter's points, so a pooled queue
    // starts empty.
    parameterId = id;
    points.clear();
}

int32 PLUGIN_API ParamValueQueue::getPointCount()
{
    return static_cast<int32> (points.size());
}

tresult PLUGIN_API ParamValueQueue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    // A negative index or one at or past the count is refused, and the out values are left
    // untouched.
    if (index < 0 || static_cast<std::size_t> (index) >= points.size())
        return kInvalidArgument;

    sampleOffset = points[static_cast<std::size_t> (index)].offset;
    value = points[static_cast<std::size_t> (index)].value;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    // Points are appended in call order, with no sorting or merging by sample offset; the returned
    // index is the new point's position.
    index = static_cast<int32> (points.size());
    points.push_back ({ sampleOffset, value });
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface (const TUID queried, void** obj)
{
    QUERY_INTERFACE (queried, obj, FUnknown::iid, Vst::IParamValueQueue)
    QUERY_INTERFACE (queried, obj, Vst::IParamValueQueue::iid, Vst::IParamValueQueue)
    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
void ParameterChanges::add (Vst::ParamID id, int32 sampleOffset, Vst::ParamValue value)
{
    // Finds or creates the queue for id, then appends the point to it.
    int32 index = 0;

    if (auto* queue = addParameterData (id, index))
        queue->addPoint (sampleOffset, value, index);
}

int32 PLUGIN_API ParameterChanges::getParameterCount()
{
    // Only the queues in use are counted, since pooled queues past used are kept for reuse.
    return static_cast<int32> (used);
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    if (index < 0 || static_cast<std::size_t> (index) >= used)
        return nullptr;

    return queues[static_cast<std::size_t> (index)].get();
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    // A linear search keeps one queue per parameter: adding the same id twice returns the same
    // queue and its index.
    for (std::size_t i = 0; i < used; ++i)
    {
        if (queues[i]->getParameterId() == id)
        {
            index = static_cast<int32> (i);
            return queues[i].get();
        }
    }

    // A new queue is allocated only when every pooled queue is in use. Because each queue is
    // heap-owned, pointers handed out earlier stay valid when the vector grows.
    if (used == queues.size())
        queues.push_back (std::make_unique<ParamValueQueue>());

    queues[used]->reset (id);
    index = static_cast<int32> (used);
    // The post-increment returns the queue at the old count and counts it as used.
    return queues[used++].get();
}

tresult PLUGIN_API ParameterChanges::queryInterface (const TUID queried, void** obj)
{
    QUERY_INTERFACE (queried, obj, FUnknown::iid, Vst::IParameterChanges)
    QUERY_INTERFACE (queried, obj, Vst::IParameterChanges::iid, Vst::IParameterChanges)
    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
ComponentHandler::ComponentHandler() = default;

tresult PLUGIN_API ComponentHandler::beginEdit (Vst::ParamID id)
{
    // Calls without a value or flags are logged with 0.0 and 0 in those fields.
    add ({ Call::beginEdit, id, 0.0, 0 });
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit (Vst::ParamID id, Vst::ParamValue value)
{
    add ({ Call::performEdit, id, value, 0 });
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit (Vst::ParamID id)
{
    add ({ Call::endEdit, id, 0.0, 0 });
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent (int32 flags)
{
    // restartComponent has no parameter, so 0 is logged as its ID.
    add ({ Call::restartComponent, 0, 0.0, flags });
    return kResultOk;
}

std::vector<ComponentHandler::Record> ComponentHandler::records() const
{
    // Returns a copy taken under the lock, so a test can inspect it while the plug-in keeps
    // appending.
    const std::lock_guard<std::mutex> guard (lock);
    return log;
}

void ComponentHandler::clear()
{
    const std::lock_guard<std::mutex> guard (lock);
    log.clear();
}

void ComponentHandler::add (const Record& r)
{
    const std::lock_guard<std::mutex> guard (lock);
    log.push_back (r);
}

tresult PLUGIN_API ComponentHandler::queryInterface (const TUID queried, void** obj)
{
    QUERY_INTERFACE (queried, obj, FUnknown::iid, Vst::IComponentHandler)
    QUERY_INTERFACE (queried, obj, Vst::IComponentHandler::iid, Vst::IComponentHandler)
    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
MemoryStream::MemoryStream (std::vector<std::uint8_t> initialData) : bytes (std::move (initialData)) {}

tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (buffer == nullptr || numBytes < 0)
        return kInvalidArgument;

    // The position may lie past the end after a seek, and the min keeps the subtraction from
    // wrapping: with size 10 and position 14, available is 0.
    const auto available = bytes.size() - std::min (position, bytes.size());
    const auto count = std::min (static_cast<std::size_t> (numBytes), available);

    // A read at or past the end copies nothing, yet still returns kResultOk with 0 bytes read.
    if (count > 0)
        std::memcpy (buffer, bytes.data() + position, count);

    position += count;

    if (numBytesRead != nullptr)
        *numBytesRead = static_cast<int32> (count);

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (buffer == nullptr || numBytes < 0)
        return kInvalidArgument;

    const auto count = static_cast<std::size_t> (numBytes);

    // Writing past the end grows the vector and zero-fills the gap: with size 4, seeking to 10 and
    // writing 3 bytes gives size 13 with bytes 4..9 zero.
    if (bytes.size() < position + count)
        bytes.resize (position + count);

    std::memcpy (bytes.data() + position, buffer, count);
    position += count;

    // The full request is reported as written, since the vector always grows to take it.
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;

    return kResultOk;
}

// Only an unknown mode or a target before the start is refused; seeking past the end is allowed,
// and later reads and writes handle it.
tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    int64 base = 0;

    switch (mode)
    {
        case kIBSeekSet: base = 0; break;
        case kIBSeekCur: base = static_cast<int64> (position); break;
        case kIBSeekEnd: base = static_cast<int64> (bytes.size()); break;
        default: return kInvalidArgument;
    }

    const auto target = base + pos;

    if (target < 0)
        return kInvalidArgument;

    // The position and result change only on success.
    position = static_cast<std::size_t> (target);

    if (result != nullptr)
        *result = target;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;

    *pos = static_cast<int64> (position);
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::getStreamSize (int64& size)
{
    size = static_cast<int64> (bytes.size());
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::setStreamSize (int64 size)
{
    if (size < 0)
        return kInvalidArgument;

    // The position is not moved, so shrinking can leave it past the end, which read treats as no
    // data.
    bytes.resize (static_cast<std::size_t> (size));
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::queryInterface (const TUID queried, void** obj)
{
    // FUnknown resolves to the IBStream base, while ISizeableStream is answered through its own
    // base.
    QUERY_INTERFACE (queried, obj, FUnknown::iid, IBStream)
    QUERY_INTERFACE (queried, obj, IBStream::iid, IBStream)
    QUERY_INTERFACE (queried, obj, ISizeableStream::iid, ISizeableStream)
    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
std::string toAscii (const Vst::TChar* text)
{
    std::string result;

    // Reads up to the terminator, so text must be non-null and 0-terminated; units of 128 and
    // above become '?'.
    for (; *text != 0; ++text)
        result += (*text < 128) ? static_cast<char> (*text) : '?';

    return result;
}

} // namespace vst3host
