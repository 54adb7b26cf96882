// The class factory as a host sees it: vendor information, the interfaces it answers and the
// host context it accepts.

#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Steinberg;

namespace
{
    class Factory : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            std::string error;
            module = vst3host::Module::load (vst3host::bundleBinaryPath(), error);
            ASSERT_NE (module, nullptr) << error;
        }

        IPluginFactory& factory() { return *module->factory(); }

        std::unique_ptr<vst3host::Module> module;
    };

    bool allZero (const char* field, size_t size)
    {
        return std::all_of (field, field + size, [] (char c) { return c == 0; });
    }
}

TEST_F (Factory, ReportsTheVendorWithNoWebAddressOrEmailAndOnlyTheUnicodeFlag)
{
    PFactoryInfo info;
    std::fill_n (reinterpret_cast<char*> (&info), sizeof (info), '\x55');
    ASSERT_EQ (factory().getFactoryInfo (&info), kResultOk);

    const std::string vendor = "Oskev Studios";
    EXPECT_EQ (std::string (info.vendor), vendor);
    EXPECT_TRUE (allZero (info.vendor + vendor.size(), sizeof (info.vendor) - vendor.size()));
    EXPECT_TRUE (allZero (info.url, sizeof (info.url)));
    EXPECT_TRUE (allZero (info.email, sizeof (info.email)));
    EXPECT_EQ (info.flags, 16);
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
    EXPECT_EQ (factory().getFactoryInfo (nullptr), kInvalidArgument);
}

TEST_F (Factory, AnswersItsOwnInterfacesAndNoOther)
{
    for (const auto* iid : { &IPluginFactory::iid, &IPluginFactory2::iid, &IPluginFactory3::iid, &FUnknown::iid })
    {
        void* obj = nullptr;
        ASSERT_EQ (factory().queryInterface (*iid, &obj), kResultOk);
        ASSERT_NE (obj, nullptr);
        // Every interface of the factory is the same object, one more reference on it.
        EXPECT_EQ (static_cast<FUnknown*> (static_cast<IPluginFactory*> (obj)), static_cast<FUnknown*> (&factory()));
        static_cast<FUnknown*> (obj)->release();
    }

    void* obj = reinterpret_cast<void*> (1);
    EXPECT_EQ (factory().queryInterface (Vst::IComponent::iid, &obj), kNotImplemented);
    EXPECT_EQ (obj, nullptr);
}

TEST_F (Factory, TakesAHostApplicationAsContextAndRefusesAContextWithout)
{
    auto factory3 = vst3host::queryInterface<IPluginFactory3> (&factory());
    ASSERT_NE (factory3, nullptr);

    auto host = owned (new vst3host::HostApplication());
    EXPECT_EQ (factory3->setHostContext (host.get()), kResultOk);

    auto empty = owned (new vst3host::EmptyContext());
    EXPECT_EQ (factory3->setHostContext (empty.get()), kNotImplemented);
}

// JUCE 7.0.5 keeps one factory per loaded module: a further GetPluginFactory call returns the
// same object with one more reference, not a new factory.
TEST_F (Factory, EveryCallOfGetPluginFactoryHandsOutTheOneFactory)
{
    auto second = module->newFactoryReference();
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second.get(), module->factory());
    EXPECT_EQ (second->addRef(), 3u);
    EXPECT_EQ (second->release(), 2u);

    second = nullptr;
    EXPECT_EQ (factory().countClasses(), 2);
}
