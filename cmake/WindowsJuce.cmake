# Windows cross build: JUCE's modules come from a copy in the build folder with our small
# fixes for Windows and Wine applied (cmake/juce-windows-fixes/*.patch, each one explained in
# its header). Debian's JUCE config cannot be used as it is: it adds the modules from
# /usr/share, so this repeats its few steps with the copy.

set(TARVIK_JUCE_CMAKE_DIR "/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5" CACHE PATH
    "Debian's JUCE CMake helpers (build machine)")
set(TARVIK_JUCE_SYSTEM_MODULES "/usr/share/juce/modules")
set(TARVIK_JUCE_MODULES_DIR "${CMAKE_BINARY_DIR}/juce-modules")

# The copy is made again only when the fixes change, so that an unchanged copy keeps its
# timestamps and a rebuild stays incremental.
file(GLOB TARVIK_JUCE_FIXES "${CMAKE_CURRENT_LIST_DIR}/juce-windows-fixes/*.patch")
list(SORT TARVIK_JUCE_FIXES)
set(fixes_hash "")
foreach(fix IN LISTS TARVIK_JUCE_FIXES)
    file(SHA256 "${fix}" one)
    string(APPEND fixes_hash "${one}")
endforeach()
string(SHA256 fixes_hash "${fixes_hash}${TARVIK_JUCE_SYSTEM_MODULES}")
set(stamp "${TARVIK_JUCE_MODULES_DIR}/.tarvik-fixes")
set(current "")
if(EXISTS "${stamp}")
    file(READ "${stamp}" current)
endif()
if(NOT current STREQUAL fixes_hash)
    message(STATUS "Copying JUCE's modules and applying the Windows fixes")
    file(REMOVE_RECURSE "${TARVIK_JUCE_MODULES_DIR}")
    file(COPY "${TARVIK_JUCE_SYSTEM_MODULES}/" DESTINATION "${TARVIK_JUCE_MODULES_DIR}")
    foreach(fix IN LISTS TARVIK_JUCE_FIXES)
        execute_process(COMMAND patch -p1 --batch --quiet -i "${fix}"
            WORKING_DIRECTORY "${TARVIK_JUCE_MODULES_DIR}" RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "JUCE fix ${fix} does not apply")
        endif()
    endforeach()
    file(WRITE "${stamp}" "${fixes_hash}")
endif()

# Debian's juceaide is a program of the build machine; it generates headers and resources.
if(NOT TARGET juce::juceaide)
    add_executable(juce::juceaide IMPORTED)
    set_target_properties(juce::juceaide PROPERTIES
        IMPORTED_LOCATION "/usr/lib/x86_64-linux-gnu/juce/juceaide")
endif()
set(JUCE_MODULES_DIR "${TARVIK_JUCE_MODULES_DIR}" CACHE INTERNAL "The path to JUCE modules")
include("${TARVIK_JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake")
include("${TARVIK_JUCE_CMAKE_DIR}/JUCEUtils.cmake")
foreach(module IN ITEMS juce_audio_basics juce_audio_devices juce_audio_formats
        juce_audio_plugin_client juce_audio_processors juce_audio_utils juce_core
        juce_cryptography juce_data_structures juce_dsp juce_events juce_graphics
        juce_gui_basics juce_gui_extra)
    juce_add_module("${TARVIK_JUCE_MODULES_DIR}/${module}" ALIAS_NAMESPACE juce)
endforeach()
