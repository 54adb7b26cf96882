# Fixes inside JUCE 7.0.5's VST 3 client for faults that a host's input reaches before any code of
# the plug-in runs (see patches/). The installed JUCE is never changed: at configure time the client
# module and the one header of juce_audio_processors that it patches are copied into the build tree,
# the patches are applied to the copies, and the module target compiles the copies. A JUCE that the
# patches do not apply to stops the configuration.

set(BRELVATIK_JUCE_PATCHES
    "${PROJECT_SOURCE_DIR}/patches/juce-7.0.5-vst3-state-trailer.patch"
    "${PROJECT_SOURCE_DIR}/patches/juce-7.0.5-vst3-host-calls.patch")

# The files the patches change, relative to JUCE's modules folder.
set(brelvatik_juce_patched_files
    "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp"
    "juce_audio_processors/format_types/juce_VST3Common.h")

function(brelvatik_use_patched_vst3_client plugin_target)
    find_program(BRELVATIK_PATCH_PROGRAM patch)
    if(NOT BRELVATIK_PATCH_PROGRAM)
        message(FATAL_ERROR "The JUCE patches need the program 'patch' (Debian package: patch)")
    endif()

    set(patched_dir "${CMAKE_BINARY_DIR}/juce-patched")
    set(staging_dir "${CMAKE_BINARY_DIR}/juce-patch-staging")
    file(REMOVE_RECURSE "${staging_dir}")

    # The rest of the client module, as it is; the files to be patched come from the staging copy.
    file(COPY "${JUCE_MODULES_DIR}/juce_audio_plugin_client" DESTINATION "${patched_dir}"
         PATTERN "juce_VST3_Wrapper.cpp" EXCLUDE)

    foreach(file IN LISTS brelvatik_juce_patched_files)
        if(NOT EXISTS "${JUCE_MODULES_DIR}/${file}")
            message(FATAL_ERROR "JUCE at ${JUCE_MODULES_DIR} has no ${file}; the patches in "
                                "patches/ are made for JUCE 7.0.5")
        endif()
        # JUCE's sources have CRLF line endings; the patches are written against LF.
        file(READ "${JUCE_MODULES_DIR}/${file}" content)
        string(REPLACE "\r\n" "\n" content "${content}")
        file(WRITE "${staging_dir}/${file}" "${content}")
    endforeach()

    foreach(patch_file IN LISTS BRELVATIK_JUCE_PATCHES)
        execute_process(
            COMMAND "${BRELVATIK_PATCH_PROGRAM}" -p1 --forward --batch --no-backup-if-mismatch
                    --reject-file=- -i "${patch_file}"
            WORKING_DIRECTORY "${staging_dir}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "${patch_file} does not apply to the JUCE found at "
                                "${JUCE_MODULES_DIR} (version ${JUCE_VERSION}); the patches are "
                                "made for JUCE 7.0.5.\n${output}")
        endif()
    endforeach()

    # Unchanged files keep their time stamps, so a new configure does not rebuild the module.
    foreach(file IN LISTS brelvatik_juce_patched_files)
        get_filename_component(folder "${patched_dir}/${file}" DIRECTORY)
        file(MAKE_DIRECTORY "${folder}")
        file(COPY_FILE "${staging_dir}/${file}" "${patched_dir}/${file}" ONLY_IF_DIFFERENT)
    endforeach()
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${BRELVATIK_JUCE_PATCHES})

    # The client target compiles the patched copy, and the module finds the patched header first.
    get_target_property(client_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FILTER client_sources INCLUDE REGEX "/juce_audio_plugin_client/juce_audio_plugin_client_VST3\\.cpp$")
    list(LENGTH client_sources count)
    if(NOT count EQUAL 1)
        message(FATAL_ERROR "juce_audio_plugin_client_VST3 does not compile the VST 3 client as "
                            "JUCE 7.0.5 does; cannot use the patched copy")
    endif()
    set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES
                 "${patched_dir}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
    target_include_directories(${plugin_target} BEFORE PRIVATE "${patched_dir}")
    message(STATUS "Brelvatik: JUCE's VST 3 client patched in ${patched_dir}")
endfunction()
