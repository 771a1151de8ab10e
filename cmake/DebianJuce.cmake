# Fix-ups for Debian's JUCE 7 package.

# Debian ships the LV2 manifest helper prebuilt and names its target juce::juce_lv2_helper,
# while JUCE's plug-in helpers look for juce_lv2_helper and would otherwise try to build one.
if(NOT WIN32 AND NOT TARGET juce_lv2_helper)
    add_executable(juce_lv2_helper IMPORTED GLOBAL)
    set_target_properties(juce_lv2_helper PROPERTIES
        IMPORTED_LOCATION "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/juce/juce_lv2_helper")
endif()

# Debian removed JUCE's bundled FLAC, Ogg Vorbis and zlib sources; every binary holding
# juce_core or juce_audio_formats links the system libraries instead. Listed so that each
# library comes before those it uses: the Windows build links them statically.
# The PNG codec too (the logo, the tool's plots): Debian's juce_graphics uses the system's. On
# Windows these are our cross-built static libraries (scripts/setup-windows.sh).
set(TARVIK_CODEC_MODULES flac vorbisenc vorbisfile vorbis ogg libpng16)
find_package(PkgConfig REQUIRED)
if(WIN32 AND NOT "$ENV{TARVIK_WINDOWS_DEPS}" STREQUAL "${TARVIK_CODECS_FOLDER}")
    # The cross-built libraries' folder is named by their versions: look them up again when
    # it changes (pkg_check_modules keeps its first answer otherwise).
    unset(__pkg_config_checked_TARVIK_SYSTEM_CODECS CACHE)
    set(TARVIK_CODECS_FOLDER "$ENV{TARVIK_WINDOWS_DEPS}" CACHE INTERNAL "")
endif()
if(WIN32)
    # Every Windows program carries its libraries: an import library such as libz.dll.a would
    # make it need zlib1.dll, which Windows does not have.
    set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
endif()
pkg_check_modules(TARVIK_SYSTEM_CODECS REQUIRED IMPORTED_TARGET ${TARVIK_CODEC_MODULES} zlib)
if(WIN32)
    # Static FLAC: its header would otherwise declare every function as a DLL import.
    target_compile_definitions(PkgConfig::TARVIK_SYSTEM_CODECS INTERFACE FLAC__NO_DLL)
endif()

set(TARVIK_JUCE_MODULES_DIR "/usr/share/juce/modules")
