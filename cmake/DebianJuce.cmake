# Fix-ups for Debian's JUCE 7 package.

# Debian ships the LV2 manifest helper prebuilt and names its target juce::juce_lv2_helper,
# while JUCE's plug-in helpers look for juce_lv2_helper and would otherwise try to build one.
if(NOT TARGET juce_lv2_helper)
    add_executable(juce_lv2_helper IMPORTED GLOBAL)
    set_target_properties(juce_lv2_helper PROPERTIES
        IMPORTED_LOCATION "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/juce/juce_lv2_helper")
endif()

# Debian removed JUCE's bundled FLAC, Ogg Vorbis and zlib sources; every binary holding
# juce_core or juce_audio_formats links the system libraries instead.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TARVIK_SYSTEM_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg zlib)

set(TARVIK_JUCE_MODULES_DIR "/usr/share/juce/modules")
