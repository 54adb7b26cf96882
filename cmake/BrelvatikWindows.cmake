# What the Windows module needs beyond juce_add_plugin: the image libraries that Debian's JUCE takes
# from the system (built for MinGW by scripts/build-windows.sh into BRELVATIK_WINDOWS_DEPS), the
# resources, an export list holding only the three VST 3 entry points, and a runtime linked in
# statically so that the DLL needs nothing but system DLLs.

set(BRELVATIK_WINDOWS_DEPS "" CACHE PATH "Prefix holding the MinGW builds of libpng and libjpeg")
if(NOT BRELVATIK_WINDOWS_DEPS)
    message(FATAL_ERROR "Set BRELVATIK_WINDOWS_DEPS (scripts/build-windows.sh does)")
endif()

find_library(BRELVATIK_PNG_LIBRARY NAMES libpng16.a png16 PATHS "${BRELVATIK_WINDOWS_DEPS}/lib"
             NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_library(BRELVATIK_JPEG_LIBRARY NAMES libjpeg.a jpeg PATHS "${BRELVATIK_WINDOWS_DEPS}/lib"
             NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_library(BRELVATIK_ZLIB_LIBRARY NAMES libz.a z REQUIRED)

target_include_directories(Brelvatik SYSTEM PRIVATE "${BRELVATIK_WINDOWS_DEPS}/include")
target_link_libraries(Brelvatik
    PUBLIC "${BRELVATIK_PNG_LIBRARY}" "${BRELVATIK_JPEG_LIBRARY}" "${BRELVATIK_ZLIB_LIBRARY}")

# Everything the tests and the module link is static apart from the system's own DLLs.
target_link_options(Brelvatik PUBLIC -static -static-libgcc -static-libstdc++)

target_sources(Brelvatik_VST3 PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/../plugin/Brelvatik.rc"
    "${CMAKE_CURRENT_LIST_DIR}/../plugin/Brelvatik.def")
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/../plugin/Brelvatik.rc" PROPERTIES
    OBJECT_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/../plugin/Brelvatik.manifest")

# The static runtime libraries bring debugging sections of their own; a host needs none of them.
target_link_options(Brelvatik_VST3 PRIVATE -s)
