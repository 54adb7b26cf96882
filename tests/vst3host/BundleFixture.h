#pragma once

#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vst3host
{

/** A test that loads the built bundle for each test and unloads it afterwards. */
class BundleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        module = Module::load (bundleBinaryPath(), error);
        ASSERT_NE (module, nullptr) << error;
    }

    /** A new component and controller, connected as a host connects them. */
    std::unique_ptr<PluginInstance> newPlugin()
    {
        std::string error;
        auto instance = PluginInstance::create (*module, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    std::unique_ptr<Module> module;
};

/** A BundleTest with one plug-in instance made before each test (and released before the module,
    as members go in reverse order). */
class PluginTest : public BundleTest
{
protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        ASSERT_FALSE (HasFatalFailure());
        plugin = newPlugin();
        ASSERT_NE (plugin, nullptr);
    }

    std::unique_ptr<PluginInstance> plugin;
};

} // namespace vst3host
