/*
 * Loads a VST 3 binary with dlopen, checks its three entry points, calls ModuleEntry and keeps the
 * returned factory in a Module. PluginInstance builds on that factory: it creates the component,
 * takes its IAudioProcessor, creates the separate edit controller the component names, connects
 * the two when both offer IConnectionPoint, and hands the controller the component's state. Flags
 * record which of these steps succeeded, so each destructor undoes only those, in reverse order.
 * The tests call create, then setupProcessing if they need it, then activate, before process or
 * the state calls.
 */
#include "Vst3Host.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>

namespace vst3host
{

using namespace Steinberg;

namespace
{
    using ModuleEntryFunction = bool (PLUGIN_API*) (void*);
    using ModuleExitFunction = bool (PLUGIN_API*)();
    using GetFactoryFunction = IPluginFactory* (PLUGIN_API*)();

    // Casts the dlsym result to the requested function type; the result is null when the library
    // has no such symbol.
    template <class Function>
    Function lookUp (void* handle, const char* name)
    {
        return reinterpret_cast<Function> (dlsym (handle, name));
    }
}

std::string bundleBinaryPath()
{
    // The path is fixed at build time through the BRELVATIK_VST3_BINARY macro.
    return BRELVATIK_VST3_BINARY;
}

bool isMapped (const std::string& path)
{
    // The maps list the file under its real path.
    char resolved[PATH_MAX];
    // When realpath fails, the path is searched for exactly as given.
    const std::string file = realpath (path.c_str(), resolved) != nullptr ? resolved : path;

    std::ifstream maps ("/proc/self/maps");
    std::string line;

    // /proc/self/maps ends each file-backed line with the mapped file's path, so one line ending
    // in that path is enough.
    while (std::getline (maps, line))
        if (line.size() >= file.size() && line.compare (line.size() - file.size(), file.size(), file) == 0)
            return true;

    return false;
}

//==============================================================================
std::unique_ptr<Module> Module::load (const std::string& path, std::string& error)
{
    std::unique_ptr<Module> module (new Module());
    // RTLD_NOW resolves every symbol during dlopen, so an unresolved one fails here; RTLD_LOCAL
    // keeps the library's symbols out of the global namespace.
    module->libraryHandle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (module->libraryHandle == nullptr)
    {
        const char* message = dlerror();
        error = message != nullptr ? message : "dlopen failed";
        // Returning an empty pointer destroys the module; entered is still false, so its
        // destructor skips ModuleExit but still closes the library.
        return {};
    }

    auto entry = lookUp<ModuleEntryFunction> (module->libraryHandle, "ModuleEntry");
    auto getFactory = lookUp<GetFactoryFunction> (module->libraryHandle, "GetPluginFactory");

    // All three entry points are checked before ModuleEntry runs, so a library lacking ModuleExit
    // is never entered.
    if (entry == nullptr || getFactory == nullptr || lookUp<ModuleExitFunction> (module->libraryHandle, "ModuleExit") == nullptr)
    {
        error = "the module lacks ModuleEntry, ModuleExit or GetPluginFactory";
        return {};
    }

    if (! entry (module->libraryHandle))
    {
        error = "ModuleEntry returned false";
        return {};
    }

    // Set before the factory check, so a null factory still leads the destructor to call
    // ModuleExit.
    module->entered = true;
    module->pluginFactory = owned (getFactory());

    if (module->pluginFactory == nullptr)
    {
        error = "GetPluginFactory returned null";
        return {};
    }

    return module;
}

Module::~Module()
{
    // The factory reference is released before ModuleExit and dlclose, while the library's code is
    // still loaded.
    pluginFactory = nullptr;

    if (entered)
        if (auto exit = lookUp<ModuleExitFunction> (libraryHandle, "ModuleExit"))
            exit();

    if (libraryHandle != nullptr)
        dlclose (libraryHandle);
}

// Calls GetPluginFactory again instead of returning the stored pointer; owned takes over the
// reference that call returns.
IPtr<IPluginFactory> Module::newFactoryReference() const
{
    auto getFactory = lookUp<GetFactoryFunction> (libraryHandle, "GetPluginFactory");
    return owned (getFactory());
}

// The first class whose category string matches exactly is taken; classId is left unchanged when
// none matches.
bool Module::findClass (const char* category, TUID classId) const
{
    for (int32 i = 0; i < pluginFactory->countClasses(); ++i)
    {
        PClassInfo info {};

        if (pluginFactory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, category) == 0)
        {
            std::memcpy (classId, info.cid, sizeof (TUID));
            return true;
        }
    }

    return false;
}

void* Module::symbol (const char* name) const
{
    return dlsym (libraryHandle, name);
}

//==============================================================================
std::unique_ptr<PluginInstance> PluginInstance::create (Module& module, std::string& error,
                                                        IPtr<HostApplication> host)
{
    // Every early return below drops p, and its destructor then undoes only the steps whose flags
    // were already set.
    std::unique_ptr<PluginInstance> p (new PluginInstance());
    auto& factory = *module.factory();

    p->hostApplication = host;
    // Without a host application, the component and the controller receive an EmptyContext in
    // initialize.
    p->hostContext = host != nullptr ? IPtr<FUnknown> (host.get()) : owned<FUnknown> (new EmptyContext());
    p->componentHandler = owned (new ComponentHandler());

    // The host is handed to the factory only when the factory offers IPluginFactory3.
    if (host != nullptr)
        if (auto factory3 = queryInterface<IPluginFactory3> (&factory))
            factory3->setHostContext (host.get());

    TUID componentCid {};

    if (! module.findClass (kVstAudioEffectClass, componentCid))
    {
        error = "the factory lists no audio module class";
        return {};
    }

    p->componentPart = createInstance<Vst::IComponent> (factory, componentCid);

    if (p->componentPart == nullptr)
    {
        error = "createInstance of the component failed";
        return {};
    }

    if (p->componentPart->initialize (p->hostContext.get()) != kResultOk)
    {
        error = "IComponent::initialize failed";
        return {};
    }

    // Set straight after a successful initialize, so any later failure still leads to terminate.
    p->componentInitialised = true;
    p->audioProcessor = queryInterface<Vst::IAudioProcessor> (p->componentPart.get());

    if (p->audioProcessor == nullptr)
    {
        error = "the component offers no IAudioProcessor";
        return {};
    }

    // A single-component plug-in may be its own controller; this host expects a separate one.
    if (p->componentPart->getControllerClassId (p->controllerCid) != kResultOk)
    {
        error = "the component names no controller class";
        return {};
    }

    p->editController = createInstance<Vst::IEditController> (factory, p->controllerCid);

    if (p->editController == nullptr)
    {
        error = "createInstance of the controller failed";
        return {};
    }

    if (p->editController->initialize (p->hostContext.get()) != kResultOk)
    {
        error = "IEditController::initialize failed";
        return {};
    }

    p->controllerInitialised = true;
    p->editController->setComponentHandler (p->componentHandler.get());

    p->componentConnection = queryInterface<Vst::IConnectionPoint> (p->componentPart.get());
    p->controllerConnection = queryInterface<Vst::IConnectionPoint> (p->editController.get());

    // Each side is connected to the other only when both offer IConnectionPoint, and connected
    // tells the destructor to disconnect them.
    if (p->componentConnection != nullptr && p->controllerConnection != nullptr)
    {
        p->componentConnection->connect (p->controllerConnection.get());
        p->controllerConnection->connect (p->componentConnection.get());
        p->connected = true;
    }

    // Hosts bring a new controller up to date with the component's state.
    tresult stateResult = kResultOk;
    // If the component's getState fails, the controller gets no component state, and create still
    // succeeds.
    const auto state = p->getState (&stateResult);

    if (stateResult == kResultOk)
    {
        auto stream = owned (new MemoryStream (state));
        p->editController->setComponentState (stream.get());
    }

    return p;
}

PluginInstance::~PluginInstance()
{
    // Stops processing and deactivates first, so terminate never runs on an active component.
    if (active || processing)
        deactivate();

    if (connected)
    {
        componentConnection->disconnect (controllerConnection.get());
        controllerConnection->disconnect (componentConnection.get());
    }

    componentConnection = nullptr;
    controllerConnection = nullptr;

    // The controller is detached and terminated before the component, the reverse of the order in
    // which they were set up.
    if (controllerInitialised)
    {
        editController->setComponentHandler (nullptr);
        editController->terminate();
    }

    if (componentInitialised)
        componentPart->terminate();

    audioProcessor = nullptr;
    editController = nullptr;
    componentPart = nullptr;
}

tresult PluginInstance::setupProcessing (double sampleRate, int32 maxSamplesPerBlock, int32 sampleSize,
                                         int32 processMode)
{
    Vst::ProcessSetup setup {};
    setup.processMode = processMode;
    setup.symbolicSampleSize = sampleSize;
    setup.maxSamplesPerBlock = maxSamplesPerBlock;
    setup.sampleRate = sampleRate;
    // Only forwards these values; the tests call it before activate.
    return audioProcessor->setupProcessing (setup);
}

tresult PluginInstance::activate()
{
    tresult first = kResultOk;
    // note keeps the first failing result while every remaining step still runs, so one refused
    // bus does not stop activation.
    auto note = [&first] (tresult r)
    {
        if (first == kResultOk && r != kResultOk)
            first = r;
    };

    note (componentPart->activateBus (Vst::kAudio, Vst::kInput, 0, true));
    note (componentPart->activateBus (Vst::kAudio, Vst::kOutput, 0, true));
    note (componentPart->setActive (true));
    // Both flags are set whatever the calls returned, so a later deactivate or the destructor
    // still switches them off.
    active = true;
    note (audioProcessor->setProcessing (true));
    processing = true;
    return first;
}

tresult PluginInstance::deactivate()
{
    tresult result = kResultOk;

    // Processing is switched off before the component is deactivated, the reverse of activate; the
    // first failing result is the one returned.
    if (processing)
        result = audioProcessor->setProcessing (false);

    processing = false;

    if (active)
    {
        const auto r = componentPart->setActive (false);

        if (result == kResultOk)
            result = r;
    }

    active = false;
    return result;
}

tresult PluginInstance::process (const float* const* inputs, float* const* outputs, int32 numSamples,
                                 Vst::IParameterChanges* changes, int32 numChannels)
{
    Vst::AudioBusBuffers inputBus {};
    inputBus.numChannels = numChannels;
    // Both buses take numChannels channels; the const_cast is needed only because AudioBusBuffers
    // holds float**.
    inputBus.channelBuffers32 = const_cast<float**> (inputs);

    Vst::AudioBusBuffers outputBus {};
    outputBus.numChannels = numChannels;
    outputBus.channelBuffers32 = const_cast<float**> (outputs);

    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = changes;
    return audioProcessor->process (data);
}

tresult PluginInstance::processStereo (std::vector<float>& left, std::vector<float>& right,
                                       Vst::IParameterChanges* changes)
{
    // Unequal lengths are refused before the plug-in is called.
    if (left.size() != right.size())
        return kInvalidArgument;

    float* channels[] = { left.data(), right.data() };
    // Processed in place: the same pointer array serves as input and output.
    return process (channels, channels, static_cast<int32> (left.size()), changes);
}

std::vector<std::uint8_t> PluginInstance::getState (tresult* result)
{
    auto stream = owned (new MemoryStream());
    const auto r = componentPart->getState (stream.get());

    // The return code lets a caller tell a failed getState from a state that is really empty.
    if (result != nullptr)
        *result = r;

    return r == kResultOk ? stream->data() : std::vector<std::uint8_t>();
}

tresult PluginInstance::setState (const std::vector<std::uint8_t>& state)
{
    auto stream = owned (new MemoryStream (state));
    const auto result = componentPart->setState (stream.get());

    // A second stream over the same bytes, so the controller reads from the start instead of where
    // the component stopped; only the component's result is returned.
    auto controllerStream = owned (new MemoryStream (state));
    editController->setComponentState (controllerStream.get());
    return result;
}

std::vector<std::uint8_t> PluginInstance::getControllerState (tresult* result)
{
    auto stream = owned (new MemoryStream());
    // This is the controller's own state, separate from the component state that getState returns.
    const auto r = editController->getState (stream.get());

    if (result != nullptr)
        *result = r;

    return r == kResultOk ? stream->data() : std::vector<std::uint8_t>();
}

tresult PluginInstance::setControllerState (const std::vector<std::uint8_t>& state)
{
    auto stream = owned (new MemoryStream (state));
    return editController->setState (stream.get());
}

} // namespace vst3host
