# How our code meets JUCE's modules.
#
# Every target that includes JUCE's headers agrees on one set of module options
# (tarvik_juce_config). Our libraries (tarvik_core, tarvik_brand, tarvik_cli) hold only our own
# code; JUCE's module code is compiled once per program: by the plug-in's shared code for the
# plug-in and its tests, and by tarvik_juce_console for the programs without a window (the
# tool, the core tests, the fuzzers, the benchmarks). Linking both into one program would
# define JUCE twice.

add_library(tarvik_juce_config INTERFACE)
target_include_directories(tarvik_juce_config SYSTEM INTERFACE "${TARVIK_JUCE_MODULES_DIR}")
target_compile_definitions(tarvik_juce_config INTERFACE
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=0)
target_link_libraries(tarvik_juce_config INTERFACE juce::juce_recommended_config_flags)

# JUCE for the programs without a window: audio files, the FFT of the analysis and, for the
# tool's plots, images and fonts. No GUI module is in it, so nothing linked against it can open a window.
add_library(tarvik_juce_console STATIC)
target_link_libraries(tarvik_juce_console
    PRIVATE juce::juce_audio_formats juce::juce_dsp juce::juce_graphics
    PUBLIC tarvik_juce_config PkgConfig::TARVIK_SYSTEM_CODECS)
target_compile_definitions(tarvik_juce_console PUBLIC
    JUCE_STANDALONE_APPLICATION=1
    JUCE_MODULE_AVAILABLE_juce_core=1
    JUCE_MODULE_AVAILABLE_juce_events=1
    JUCE_MODULE_AVAILABLE_juce_graphics=1
    JUCE_MODULE_AVAILABLE_juce_audio_basics=1
    JUCE_MODULE_AVAILABLE_juce_audio_formats=1
    JUCE_MODULE_AVAILABLE_juce_dsp=1)
if(NOT WIN32)
    # Debian's juce_graphics decodes JPEG with the system library; the plug-in's targets get it
    # from JUCE's plug-in helpers, a plain library has to ask for it.
    pkg_check_modules(TARVIK_SYSTEM_JPEG REQUIRED IMPORTED_TARGET libjpeg)
    target_link_libraries(tarvik_juce_console PUBLIC PkgConfig::TARVIK_SYSTEM_JPEG)
endif()
