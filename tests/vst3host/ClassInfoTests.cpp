// The factory's class table in its three forms, and the class IDs as stored on this platform.

#include "Vst3Host.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

using namespace Steinberg;

namespace
{
    using Bytes = std::array<std::uint8_t, 16>;

    Bytes bytesOf (const char* id)
    {
        Bytes b {};
        std::memcpy (b.data(), id, b.size());
        return b;
    }

    Bytes inlineUid (uint32 l1, uint32 l2, uint32 l3, uint32 l4)
    {
        const TUID id = INLINE_UID (l1, l2, l3, l4);
        return bytesOf (id);
    }

    // The codes of the manufacturer and of the plug-in, the last two words of every ID.
    constexpr uint32 hvok = 0x48766F6B, zlqa = 0x5A6C7161;

    const Bytes componentId = inlineUid (0xABCDEF01, 0x9182FAEB, hvok, zlqa);
    const Bytes controllerId = inlineUid (0xABCDEF01, 0x1234ABCD, hvok, zlqa);

    /** The text is in the field and every unit behind it up to the field's end is zero. */
    template <class Char, size_t size>
    ::testing::AssertionResult holdsZeroFilled (const Char (&field)[size], const std::string& text)
    {
        if (text.size() >= size)
            return ::testing::AssertionFailure() << "text longer than the field";

        for (size_t i = 0; i < size; ++i)
        {
            const auto expected = i < text.size() ? static_cast<unsigned char> (text[i]) : 0u;
            const auto actual = static_cast<unsigned> (static_cast<std::make_unsigned_t<Char>> (field[i]));

            if (actual != expected)
                return ::testing::AssertionFailure() << "unit " << i << " is " << actual << ", expected " << expected;
        }

        return ::testing::AssertionSuccess();
    }

    struct ExpectedClass
    {
        int32 index;
        const char* category;
        const Bytes* id;
    };

    const ExpectedClass expectedClasses[] = {
        { 0, "Audio Module Class", &componentId },
        { 1, "Component Controller Class", &controllerId },
    };

    class ClassTable : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            std::string error;
            module = vst3host::Module::load (vst3host::bundleBinaryPath(), error);
            ASSERT_NE (module, nullptr) << error;
            factory3 = vst3host::queryInterface<IPluginFactory3> (module->factory());
            ASSERT_NE (factory3, nullptr);
        }

        std::unique_ptr<vst3host::Module> module;
        IPtr<IPluginFactory3> factory3;
    };

    template <class Info>
    Info filledWithGarbage()
    {
        Info info;
        std::memset (static_cast<void*> (&info), 0x55, sizeof (info));
        return info;
    }
}

TEST_F (ClassTable, CountsTwoClassesAsTheFirstQuery)
{
    EXPECT_EQ (module->factory()->countClasses(), 2);
}

TEST_F (ClassTable, NarrowInfoNamesBothClasses)
{
    for (const auto& expected : expectedClasses)
    {
        SCOPED_TRACE (expected.category);
        auto info = filledWithGarbage<PClassInfo>();
        ASSERT_EQ (module->factory()->getClassInfo (expected.index, &info), kResultOk);
        EXPECT_EQ (bytesOf (info.cid), *expected.id);
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_TRUE (holdsZeroFilled (info.category, expected.category));
        EXPECT_TRUE (holdsZeroFilled (info.name, "Brelvatik"));
    }
}

TEST_F (ClassTable, SecondFormCarriesNameVendorVersionAndSubCategoryForBothClasses)
{
    for (const auto& expected : expectedClasses)
    {
        SCOPED_TRACE (expected.category);
        auto info = filledWithGarbage<PClassInfo2>();
        ASSERT_EQ (factory3->getClassInfo2 (expected.index, &info), kResultOk);
        EXPECT_EQ (bytesOf (info.cid), *expected.id);
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_TRUE (holdsZeroFilled (info.category, expected.category));
        EXPECT_TRUE (holdsZeroFilled (info.name, "Brelvatik"));
        EXPECT_EQ (info.classFlags, 0u);
        // The controller carries the sub-category too, not an empty one.
        EXPECT_TRUE (holdsZeroFilled (info.subCategories, "Fx"));
        EXPECT_TRUE (holdsZeroFilled (info.vendor, "Oskev Studios"));
        EXPECT_TRUE (holdsZeroFilled (info.version, "1.0.0"));
        // The SDK version is that of the SDK the module is really built with.
        EXPECT_TRUE (holdsZeroFilled (info.sdkVersion, kVstVersionString));
        EXPECT_TRUE (holdsZeroFilled (info.sdkVersion, "VST 3.7.2"));
    }
}

TEST_F (ClassTable, UnicodeFormWidensTheTextsAndKeepsCategoriesNarrow)
{
    for (const auto& expected : expectedClasses)
    {
        SCOPED_TRACE (expected.category);
        auto info = filledWithGarbage<PClassInfoW>();
        ASSERT_EQ (factory3->getClassInfoUnicode (expected.index, &info), kResultOk);
        EXPECT_EQ (bytesOf (info.cid), *expected.id);
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_TRUE (holdsZeroFilled (info.category, expected.category));
        EXPECT_TRUE (holdsZeroFilled (info.name, "Brelvatik"));
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_TRUE (holdsZeroFilled (info.subCategories, "Fx"));
        EXPECT_TRUE (holdsZeroFilled (info.vendor, "Oskev Studios"));
        EXPECT_TRUE (holdsZeroFilled (info.version, "1.0.0"));
        EXPECT_TRUE (holdsZeroFilled (info.sdkVersion, kVstVersionString));
    }
}

TEST_F (ClassTable, QueriesRefuseANullDestination)
{
    EXPECT_EQ (module->factory()->getClassInfo (0, nullptr), kInvalidArgument);
    EXPECT_EQ (factory3->getClassInfo2 (0, nullptr), kInvalidArgument);
    EXPECT_EQ (factory3->getClassInfoUnicode (0, nullptr), kInvalidArgument);
}

// Linux uses the SDK's plain layout, not the Windows GUID layout: each word big-endian in turn.
// The bytes are the module's own: the class IDs as its factory and its component report them, and
// the ID of the interface through which JUCE's controller finds the processor, as the component
// recognises it.
TEST (ClassIds, AreStoredAsTheFourWordsInReadingOrder)
{
    const Bytes component { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 'H', 'v', 'o', 'k', 'Z', 'l', 'q', 'a' };
    const Bytes controller { 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD, 'H', 'v', 'o', 'k', 'Z', 'l', 'q', 'a' };
    const Bytes processorInterface { 0x01, 0x01, 0xAB, 0xAB, 0xAB, 0xCD, 0xEF, 0x01, 'H', 'v', 'o', 'k', 'Z', 'l', 'q', 'a' };

    // The same ID in the Windows layout: the first word and the two halves of the second reversed.
    const auto windowsLayout = [] (Bytes b)
    {
        std::reverse (b.begin(), b.begin() + 4);
        std::reverse (b.begin() + 4, b.begin() + 6);
        std::reverse (b.begin() + 6, b.begin() + 8);
        return b;
    };

    std::string error;
    auto module = vst3host::Module::load (vst3host::bundleBinaryPath(), error);
    ASSERT_NE (module, nullptr) << error;

    PClassInfo info {};
    ASSERT_EQ (module->factory()->getClassInfo (0, &info), kResultOk);
    EXPECT_EQ (bytesOf (info.cid), component);
    ASSERT_EQ (module->factory()->getClassInfo (1, &info), kResultOk);
    EXPECT_EQ (bytesOf (info.cid), controller);

    auto plugin = vst3host::PluginInstance::create (*module, error);
    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_EQ (bytesOf (plugin->controllerClassId()), controller);

    const auto offered = [&] (const Bytes& id)
    {
        void* obj = nullptr;
        const auto result = plugin->component().queryInterface (reinterpret_cast<const char*> (id.data()), &obj);

        if (obj != nullptr)
            static_cast<FUnknown*> (obj)->release();

        return result == kResultOk && obj != nullptr;
    };

    EXPECT_TRUE (offered (processorInterface));
    EXPECT_FALSE (offered (windowsLayout (processorInterface)));
}
