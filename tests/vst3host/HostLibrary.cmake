# The host-side harness as a library, for the Linux tests and for the Windows build of them:
# `brelvatik_vst3host` (our host objects and module loading, no JUCE) on `brelvatik_vst3sdk`
# (the SDK's own definitions of FUnknown's helpers and the core interface IDs, compiled as they
# come: the SDK is not ours to keep free of warnings). The tests load the module at module_path.

set(brelvatik_vst3_sdk_dir "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
set(brelvatik_vst3host_dir "${CMAKE_CURRENT_LIST_DIR}")

if(NOT EXISTS "${brelvatik_vst3_sdk_dir}/pluginterfaces/base/funknown.h")
    message(FATAL_ERROR "No VST 3 SDK headers in ${brelvatik_vst3_sdk_dir}")
endif()

function(brelvatik_add_host_library module_path)
    add_library(brelvatik_vst3sdk OBJECT
        "${brelvatik_vst3_sdk_dir}/pluginterfaces/base/funknown.cpp"
        "${brelvatik_vst3_sdk_dir}/pluginterfaces/base/coreiids.cpp")
    target_include_directories(brelvatik_vst3sdk SYSTEM PUBLIC "${brelvatik_vst3_sdk_dir}")
    target_compile_options(brelvatik_vst3sdk PRIVATE -w)

    add_library(brelvatik_vst3host STATIC
        "${brelvatik_vst3host_dir}/HostObjects.cpp"
        "${brelvatik_vst3host_dir}/Vst3Host.cpp"
        "${brelvatik_vst3host_dir}/InterfaceIds.cpp")
    target_include_directories(brelvatik_vst3host PUBLIC "${brelvatik_vst3host_dir}")
    target_compile_definitions(brelvatik_vst3host PUBLIC BRELVATIK_VST3_BINARY="${module_path}")
    target_link_libraries(brelvatik_vst3host
        PUBLIC brelvatik_vst3sdk
        PRIVATE juce::juce_recommended_warning_flags)
    add_dependencies(brelvatik_vst3host Brelvatik_VST3)
endfunction()
