#pragma once

// The objects a VST 3 host hands to a plug-in: its application context, the queues that carry
// parameter changes into process(), the component handler that receives the controller's edits,
// and a memory stream for saved state. Only the SDK's interface headers are used: the harness
// has no JUCE in it, so it sees the module exactly as any other host would.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vst3host
{

using Steinberg::IPtr;
using Steinberg::tresult;

// Reference counting of a heap-allocated host object: born with one reference (take it with
// Steinberg::owned), destroyed when the last one is released.
#define VST3HOST_REFERENCE_COUNTED                                                      \
public:                                                                                 \
    tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override; \
    Steinberg::uint32 PLUGIN_API addRef() override { return ++referenceCount; }         \
    Steinberg::uint32 PLUGIN_API release() override                                     \
    {                                                                                   \
        const auto remaining = --referenceCount;                                        \
        if (remaining == 0)                                                             \
            delete this;                                                                \
        return remaining;                                                               \
    }                                                                                   \
private:                                                                                \
    std::atomic<Steinberg::uint32> referenceCount { 1 };                                \
public:

/** The host's IHostApplication. It names the host and creates no objects for the plug-in. */
class HostApplication : public Steinberg::Vst::IHostApplication
{
public:
    explicit HostApplication (std::string hostName = "Brelvatik test host");
    virtual ~HostApplication() = default;

    tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
    tresult PLUGIN_API createInstance (Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;

    /** How often the plug-in asked for the host's name. */
    int nameRequests() const { return nameRequestCount; }

    VST3HOST_REFERENCE_COUNTED

private:
    std::string name;
    int nameRequestCount = 0;
};

/** A context that offers nothing beyond FUnknown, for hosts that give no IHostApplication. */
class EmptyContext : public Steinberg::FUnknown
{
public:
    EmptyContext();
    virtual ~EmptyContext() = default;

    VST3HOST_REFERENCE_COUNTED
};

/** The points of one parameter within one block. Owned by its ParameterChanges. */
class ParamValueQueue : public Steinberg::Vst::IParamValueQueue
{
public:
    ParamValueQueue() = default;
    virtual ~ParamValueQueue() = default;

    void reset (Steinberg::Vst::ParamID id);

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return parameterId; }
    Steinberg::int32 PLUGIN_API getPointCount() override;
    tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                 Steinberg::Vst::ParamValue& value) override;
    tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                 Steinberg::int32& index) override;

    // Host-owned and never handed over: reference counting is a formality here.
    tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    struct Point
    {
        Steinberg::int32 offset;
        Steinberg::Vst::ParamValue value;
    };

    Steinberg::Vst::ParamID parameterId = 0;
    std::vector<Point> points;
};

/** The IParameterChanges of one process() call: one queue per changed parameter. Lives on the
    host's side (a local or member), the plug-in only uses it during the call. Reused with
    clear(), it allocates nothing once it has held as many queues and points as it is given. */
class ParameterChanges : public Steinberg::Vst::IParameterChanges
{
public:
    ParameterChanges() = default;
    virtual ~ParameterChanges() = default;

    /** Adds a point for the parameter, making its queue on first use. */
    void add (Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset,
              Steinberg::Vst::ParamValue value);

    /** Empties every queue, for the next block. */
    void clear() { used = 0; }

    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id,
                                                                   Steinberg::int32& index) override;

    tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    // Queues keep their addresses while more are added: the plug-in may hold one while it adds.
    std::vector<std::unique_ptr<ParamValueQueue>> queues;
    size_t used = 0;
};

/** The host's IComponentHandler: records every edit and restart request from the controller. */
class ComponentHandler : public Steinberg::Vst::IComponentHandler
{
public:
    enum class Call { beginEdit, performEdit, endEdit, restartComponent };

    struct Record
    {
        Call call;
        Steinberg::Vst::ParamID id;         // 0 for restartComponent
        Steinberg::Vst::ParamValue value;   // performEdit only
        Steinberg::int32 flags;             // restartComponent only
    };

    ComponentHandler();
    virtual ~ComponentHandler() = default;

    tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override;
    tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override;
    tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    /** A copy of what was recorded so far (edits may come from the plug-in's message thread). */
    std::vector<Record> records() const;
    void clear();

    VST3HOST_REFERENCE_COUNTED

private:
    void add (const Record& r);

    mutable std::mutex lock;
    std::vector<Record> log;
};

/** An IBStream over a byte vector, also sizeable, as hosts use for saved state. */
class MemoryStream : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<std::uint8_t> initialData);
    virtual ~MemoryStream() = default;

    tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    tresult PLUGIN_API tell (Steinberg::int64* pos) override;
    tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override;
    tresult PLUGIN_API setStreamSize (Steinberg::int64 size) override;

    const std::vector<std::uint8_t>& data() const { return bytes; }

    VST3HOST_REFERENCE_COUNTED

private:
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
};

/** UTF-16 text of the SDK (String128 and the like) as narrow text; non-ASCII units become '?'. */
std::string toAscii (const Steinberg::Vst::TChar* text);

} // namespace vst3host
