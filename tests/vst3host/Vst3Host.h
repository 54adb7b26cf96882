#pragma once

// A minimal VST 3 host for tests: loads the built module with dlopen, talks to it only through
// the SDK's interfaces, and drives one plug-in (component + edit controller) the way a host does.

#include "HostObjects.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <memory>
#include <string>
#include <vector>

namespace vst3host
{

/** The path of the module binary in the build tree (Brelvatik.vst3/Contents/x86_64-linux/Brelvatik.so). */
std::string bundleBinaryPath();

/** True if a file of this path is mapped into the process (read from /proc/self/maps). */
bool isMapped (const std::string& path);

/** A loaded module: dlopen, ModuleEntry and the factory; the destructor releases the factory,
    calls ModuleExit and dlcloses the library. */
class Module
{
public:
    /** Returns null and sets `error` if the file does not load or lacks an entry point. */
    static std::unique_ptr<Module> load (const std::string& path, std::string& error);

    ~Module();

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    /** The factory that GetPluginFactory returned at load time (this object holds its reference). */
    Steinberg::IPluginFactory* factory() const { return pluginFactory.get(); }

    /** Calls GetPluginFactory again; the caller owns the returned reference. */
    IPtr<Steinberg::IPluginFactory> newFactoryReference() const;

    /** The first class of the given category ("Audio Module Class", ...); false if none. */
    bool findClass (const char* category, Steinberg::TUID classId) const;

    void* handle() const { return libraryHandle; }

    /** dlsym on the library, for inspecting the exports. */
    void* symbol (const char* name) const;

private:
    Module() = default;

    void* libraryHandle = nullptr;
    bool entered = false;
    IPtr<Steinberg::IPluginFactory> pluginFactory;
};

/** Creates an object of the class through the factory and returns the requested interface. */
template <class Interface>
IPtr<Interface> createInstance (Steinberg::IPluginFactory& factory, const Steinberg::TUID classId)
{
    void* obj = nullptr;

    if (factory.createInstance (classId, Interface::iid, &obj) != Steinberg::kResultOk || obj == nullptr)
        return {};

    return Steinberg::owned (static_cast<Interface*> (obj));
}

/** Queries an interface of an object; null if it is not offered. */
template <class Interface>
IPtr<Interface> queryInterface (Steinberg::FUnknown* object)
{
    void* obj = nullptr;

    if (object == nullptr || object->queryInterface (Interface::iid, &obj) != Steinberg::kResultOk || obj == nullptr)
        return {};

    return Steinberg::owned (static_cast<Interface*> (obj));
}

/** One plug-in as a host holds it: component and its audio processor, the edit controller,
    the component handler, and the connection between component and controller. */
class PluginInstance
{
public:
    /** Sets up a plug-in as hosts do: sets the factory's host context (if `host` is given),
        creates and initialises the component, asks it for its controller class, creates and
        initialises the controller, installs the component handler, connects the two parts
        and hands the component's state to the controller. Returns null and sets `error` on
        any failure. `host` may be null: the parts are then initialised with an EmptyContext. */
    static std::unique_ptr<PluginInstance> create (Module& module, std::string& error,
                                                   IPtr<HostApplication> host = Steinberg::owned (new HostApplication()));

    /** Deactivates if active, disconnects, terminates and releases both parts. */
    ~PluginInstance();

    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;

    Steinberg::Vst::IComponent& component() const { return *componentPart; }
    Steinberg::Vst::IAudioProcessor& processor() const { return *audioProcessor; }
    Steinberg::Vst::IEditController& controller() const { return *editController; }
    ComponentHandler& handler() const { return *componentHandler; }
    HostApplication* host() const { return hostApplication.get(); }

    /** setupProcessing with 32-bit samples by default. */
    tresult setupProcessing (double sampleRate, Steinberg::int32 maxSamplesPerBlock,
                             Steinberg::int32 sampleSize = Steinberg::Vst::kSample32,
                             Steinberg::int32 processMode = Steinberg::Vst::kRealtime);

    /** Activates the main input and output buses, then setActive (true) and setProcessing (true).
        Returns the first result that is not kResultOk. */
    tresult activate();

    /** setProcessing (false) and setActive (false). */
    tresult deactivate();

    bool isActive() const { return active; }

    /** One block of 32-bit audio on the main buses: `inputs` and `outputs` each hold
        `numChannels` channel pointers of `numSamples` samples (they may be the same buffers).
        `changes` may be null. */
    tresult process (const float* const* inputs, float* const* outputs, Steinberg::int32 numSamples,
                     Steinberg::Vst::IParameterChanges* changes = nullptr, Steinberg::int32 numChannels = 2);

    /** In-place stereo convenience over two equally long vectors. */
    tresult processStereo (std::vector<float>& left, std::vector<float>& right,
                           Steinberg::Vst::IParameterChanges* changes = nullptr);

    /** The component's saved state (IComponent::getState); empty if the call failed. */
    std::vector<std::uint8_t> getState (tresult* result = nullptr);

    /** Restores a state as hosts do on loading a project: IComponent::setState, then the same
        bytes to IEditController::setComponentState. Returns the component's result. */
    tresult setState (const std::vector<std::uint8_t>& state);

    /** The controller's own state (IEditController::getState / setState). */
    std::vector<std::uint8_t> getControllerState (tresult* result = nullptr);
    tresult setControllerState (const std::vector<std::uint8_t>& state);

    /** The controller's class ID as the component reported it. */
    const Steinberg::TUID& controllerClassId() const { return controllerCid; }

private:
    PluginInstance() = default;

    IPtr<HostApplication> hostApplication;
    IPtr<Steinberg::FUnknown> hostContext;
    IPtr<ComponentHandler> componentHandler;
    IPtr<Steinberg::Vst::IComponent> componentPart;
    IPtr<Steinberg::Vst::IAudioProcessor> audioProcessor;
    IPtr<Steinberg::Vst::IEditController> editController;
    IPtr<Steinberg::Vst::IConnectionPoint> componentConnection, controllerConnection;
    Steinberg::TUID controllerCid {};
    bool componentInitialised = false, controllerInitialised = false, connected = false;
    bool active = false, processing = false;
};

} // namespace vst3host
