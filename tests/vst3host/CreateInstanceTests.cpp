// createInstance as a host reaches it: which class and interface IDs give an object, and the
// result code and pointer for each request.
//
// A null interface ID or result pointer is left out: JUCE 7.0.5's factory writes the result and
// copies the interface ID before it checks its arguments.

#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace Steinberg;

namespace
{
    // Manufacturer and plug-in codes, which form the last two words of every ID below.
    constexpr uint32 hvok = 0x48766F6B, zlqa = 0x5A6C7161;

    // A TUID is wrapped in a struct so that IDs can be returned, copied and stored in a table by
    // value, which a raw array cannot be.
    struct Id
    {
        TUID bytes;
    };

    // INLINE_UID lays out the four words in this platform's byte order; the ClassIds test pins
    // that order as big-endian words in reading order.
    Id uid (uint32 l1, uint32 l2, uint32 l3, uint32 l4)
    {
        Id id { INLINE_UID (l1, l2, l3, l4) };
        return id;
    }

    // Copies an interface's iid so that it can sit in the request table next to built IDs.
    Id copyOf (const TUID source)
    {
        Id id;
        std::memcpy (id.bytes, source, sizeof (TUID));
        return id;
    }

    const Id componentClass = uid (0xABCDEF01, 0x9182FAEB, hvok, zlqa);
    const Id controllerClass = uid (0xABCDEF01, 0x1234ABCD, hvok, zlqa);
    // The private interface ID under which the component hands out its processor; used as a class
    // ID, the factory must create nothing from it.
    const Id processorInterface = uid (0x0101ABAB, 0xABCDEF01, hvok, zlqa);

    // Flips the lowest bit of the final byte, so the component class ending in 'a' (0x61) ends in
    // 0x60; the factory must compare all 16 bytes to refuse it.
    Id withLastByteChanged (Id id)
    {
        id.bytes[15] = static_cast<char> (id.bytes[15] ^ 0x01);
        return id;
    }

    const Id zeroId {};

    // One createInstance call: the IDs to pass, the code it must return, and a label for
    // SCOPED_TRACE.
    struct Request
    {
        const char* what;
        Id classId;
        Id interfaceId;
        tresult expected;
    };

    /** On success the object is there and the host holds its only reference; else no pointer. */
    void check (tresult result, void* obj)
    {
        // On any failure the factory must have cleared the out pointer, which the caller's
        // non-null seed makes visible.
        if (result != kResultOk)
        {
            EXPECT_EQ (obj, nullptr);
            return;
        }

        // A fatal failure here only leaves this helper, so the caller wraps the call in
        // ASSERT_NO_FATAL_FAILURE to stop the loop.
        ASSERT_NE (obj, nullptr);
        auto* object = static_cast<FUnknown*> (obj);
        // addRef returning 2 shows the new object came with exactly one reference, and the two
        // releases take it to 0, so no instance outlives the row.
        EXPECT_EQ (object->addRef(), 2u);
        EXPECT_EQ (object->release(), 1u);
        EXPECT_EQ (object->release(), 0u);
    }

    // The module is loaded fresh for each test and unloaded when the fixture ends.
    class CreateInstance : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            std::string error;
            module = vst3host::Module::load (vst3host::bundleBinaryPath(), error);
            ASSERT_NE (module, nullptr) << error;
        }

        std::unique_ptr<vst3host::Module> module;
    };
}

TEST_F (CreateInstance, AnswersEveryRequestWithItsResultCodeAndPointer)
{
    // The rows mix accepted class/interface pairs, unknown or near-miss class IDs, zero interface
    // IDs and interfaces the other part implements, each with its own expected code.
    const Request requests[] = {
        { "component as IAudioProcessor", componentClass, copyOf (Vst::IAudioProcessor::iid), kResultOk },
        { "component as IComponent", componentClass, copyOf (Vst::IComponent::iid), kResultOk },
        { "component as FUnknown", componentClass, copyOf (FUnknown::iid), kResultOk },
        { "controller as IEditController", controllerClass, copyOf (Vst::IEditController::iid), kResultOk },
        { "controller as IConnectionPoint", controllerClass, copyOf (Vst::IConnectionPoint::iid), kResultOk },
        { "unknown class", uid (1, 2, 3, 4), copyOf (Vst::IComponent::iid), kNoInterface },
        { "component class, last byte changed", withLastByteChanged (componentClass), copyOf (Vst::IComponent::iid), kNoInterface },
        { "private processor interface as class", processorInterface, copyOf (FUnknown::iid), kNoInterface },
        { "zero interface ID", componentClass, zeroId, kInvalidArgument },
        { "zero interface ID, unknown class", uid (1, 2, 3, 4), zeroId, kInvalidArgument },
        { "component as IEditController", componentClass, copyOf (Vst::IEditController::iid), kNoInterface },
        { "controller as IAudioProcessor", controllerClass, copyOf (Vst::IAudioProcessor::iid), kNoInterface },
        { "component as IPluginFactory", componentClass, copyOf (IPluginFactory::iid), kNoInterface },
    };

    for (const auto& r : requests)
    {
        SCOPED_TRACE (r.what);
        // Seeding a non-null value catches a failing call that returns without touching the out
        // pointer.
        void* obj = reinterpret_cast<void*> (0x1);
        ASSERT_EQ (module->factory()->createInstance (r.classId.bytes, r.interfaceId.bytes, &obj), r.expected);
        ASSERT_NO_FATAL_FAILURE (check (r.expected, obj));
    }
}

TEST_F (CreateInstance, RefusesANullClassId)
{
    // The same seed checks that a null class ID also clears the out pointer.
    void* obj = reinterpret_cast<void*> (0x1);
    EXPECT_EQ (module->factory()->createInstance (nullptr, Vst::IComponent::iid, &obj), kInvalidArgument);
    EXPECT_EQ (obj, nullptr);
}

TEST_F (CreateInstance, WorksBeforeAnyHostContextIsGiven)
{
    // The component is made straight from the factory, without setHostContext being called first.
    auto component = vst3host::createInstance<Vst::IComponent> (*module->factory(), componentClass.bytes);
    ASSERT_NE (component, nullptr);

    // EmptyContext answers only FUnknown, so initialize receives a context that offers no host
    // application.
    auto empty = owned (new vst3host::EmptyContext());
    EXPECT_EQ (component->initialize (empty.get()), kResultOk);
    EXPECT_EQ (component->terminate(), kResultOk);
}

TEST_F (CreateInstance, EveryRequestMakesANewComponent)
{
    auto first = vst3host::createInstance<Vst::IComponent> (*module->factory(), componentClass.bytes);
    auto second = vst3host::createInstance<Vst::IComponent> (*module->factory(), componentClass.bytes);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    // Different addresses show that the factory creates a new component for each request instead
    // of sharing one.
    EXPECT_NE (first.get(), second.get());
}

TEST_F (CreateInstance, BothPartsKnowTheirClassAndTheProcessorInterface)
{
    auto component = vst3host::createInstance<Vst::IComponent> (*module->factory(), componentClass.bytes);
    auto controller = vst3host::createInstance<Vst::IEditController> (*module->factory(), controllerClass.bytes);
    ASSERT_NE (component, nullptr);
    ASSERT_NE (controller, nullptr);

    TUID reported {};
    // The component names its controller's class, which a host uses to create the matching
    // controller.
    ASSERT_EQ (component->getControllerClassId (reported), kResultOk);
    EXPECT_EQ (std::memcmp (reported, controllerClass.bytes, sizeof (TUID)), 0);

    // The component offers the processor it holds under the private interface ID.
    void* processorObject = nullptr;
    // The query adds a reference, which is released straight after.
    ASSERT_EQ (component->queryInterface (processorInterface.bytes, &processorObject), kResultOk);
    ASSERT_NE (processorObject, nullptr);
    static_cast<FUnknown*> (processorObject)->release();

    // Each part answers for its own class ID with itself.
    void* self = nullptr;
    ASSERT_EQ (component->queryInterface (componentClass.bytes, &self), kResultOk);
    EXPECT_NE (self, nullptr);
    static_cast<FUnknown*> (self)->release();

    self = nullptr;
    ASSERT_EQ (controller->queryInterface (controllerClass.bytes, &self), kResultOk);
    EXPECT_NE (self, nullptr);
    static_cast<FUnknown*> (self)->release();
}

TEST_F (CreateInstance, ConnectedControllerReachesTheComponentsProcessor)
{
    std::string error;
    // PluginInstance::create makes and connects both parts as a host does, before the controller
    // is queried.
    auto plugin = vst3host::PluginInstance::create (*module, error);
    ASSERT_NE (plugin, nullptr) << error;

    void* fromComponent = nullptr;
    void* fromController = nullptr;
    ASSERT_EQ (plugin->component().queryInterface (processorInterface.bytes, &fromComponent), kResultOk);
    ASSERT_EQ (plugin->controller().queryInterface (processorInterface.bytes, &fromController), kResultOk);
    // Equal pointers show that the controller hands out the same processor object the component
    // holds.
    EXPECT_EQ (fromComponent, fromController);
    // Each successful query added a reference, so both pointers are released even though they
    // point to the same object.
    static_cast<FUnknown*> (fromComponent)->release();
    static_cast<FUnknown*> (fromController)->release();
}
