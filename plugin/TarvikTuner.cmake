# The plug-in: its shell (processor, parameters, state), the sampler engine and the window.
# Included from the top level, so that its artefacts stay under build/<tree>/TarvikTuner_artefacts.

set(TARVIK_LV2_URI "https://tarvik.audio/plugins/TarvikTuner")
set(TARVIK_FORMATS VST3 LV2 Standalone)
if(WIN32)
    # JUCE writes an LV2 bundle's description by running the plug-in on the build machine,
    # which a cross build cannot do; VST3 is the Windows hosts' format.
    set(TARVIK_FORMATS VST3 Standalone)
elseif(APPLE)
    list(APPEND TARVIK_FORMATS AU)
endif()

juce_add_plugin(TarvikTuner
    PRODUCT_NAME "TarvikTuner"
    COMPANY_NAME "Tarvik"
    COMPANY_WEBSITE "https://tarvik.audio"
    BUNDLE_ID "audio.tarvik.TarvikTuner"
    PLUGIN_MANUFACTURER_CODE Trvk
    PLUGIN_CODE TvTn
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Instrument Sampler
    AU_MAIN_TYPE kAudioUnitType_MusicDevice
    AU_EXPORT_PREFIX TarvikTunerAU
    LV2URI "${TARVIK_LV2_URI}"
    FORMATS ${TARVIK_FORMATS})

tarvik_own_sources(TarvikTuner
    plugin/Parameters.cpp
    plugin/PluginProcessor.cpp
    plugin/LoadingThread.cpp
    plugin/ExportThread.cpp
    plugin/StateText.cpp
    plugin/StandaloneLaunchFile.cpp
    plugin/engine/DSPProcessor.cpp
    plugin/engine/SamplerVoice.cpp
    plugin/engine/TarvikSynthesiser.cpp
    plugin/ui/EditorLayout.cpp
    plugin/ui/PluginEditor.cpp
    plugin/ui/TarvikLookAndFeel.cpp
    plugin/ui/TarvikKnob.cpp
    plugin/ui/KeyStrip.cpp
    plugin/ui/WaveDisplay.cpp
    plugin/ui/TunedDragFile.cpp
    plugin/ui/TunedSampleDragOut.cpp
    plugin/ui/WindowPainting.cpp)
tarvik_juce_as_system(TarvikTuner)
target_include_directories(TarvikTuner PRIVATE "${PROJECT_SOURCE_DIR}")

# The one resource of the plug-in itself; the fonts are the brand's.
juce_add_binary_data(TarvikBinaryData SOURCES "${PROJECT_SOURCE_DIR}/resources/logo.png")
set_target_properties(TarvikBinaryData PROPERTIES POSITION_INDEPENDENT_CODE ON)

target_compile_definitions(TarvikTuner PRIVATE
    # Debian's build defines the URI from the plug-in name unless we do.
    JucePlugin_LV2URI="${TARVIK_LV2_URI}")

target_link_libraries(TarvikTuner
    PRIVATE
        TarvikBinaryData
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_dsp
        PkgConfig::TARVIK_SYSTEM_CODECS
    PUBLIC
        tarvik_core
        tarvik_brand
        tarvik_juce_config)

# The plug-in's code as one linkable unit for its tests, the screenshots and the state fuzzer:
# JUCE links its modules privately, so consumers also need its generated defines.
add_library(tarvik_plugin INTERFACE)
target_link_libraries(tarvik_plugin INTERFACE TarvikTuner TarvikBinaryData TarvikBrandFonts PkgConfig::TARVIK_SYSTEM_CODECS)
target_include_directories(tarvik_plugin SYSTEM INTERFACE
    "${CMAKE_CURRENT_BINARY_DIR}/TarvikTuner_artefacts/JuceLibraryCode")
