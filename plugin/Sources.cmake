# The plug-in's own sources (warnings are errors in these) and its embedded resources.
set(TARVIK_PLUGIN_SOURCES
    plugin/Parameters.cpp
    plugin/PluginProcessor.cpp
    plugin/PitchDetector.cpp
    plugin/DSPProcessor.cpp
    plugin/SamplerVoice.cpp
    plugin/TarvikSynthesiser.cpp
    plugin/SampleAnalysis.cpp
    plugin/AnalysisFilters.cpp
    plugin/YinSearch.cpp
    plugin/PitchTrack.cpp
    plugin/KickBody.cpp
    plugin/PitchReading.cpp
    plugin/PitchClarity.cpp
    plugin/BodySpectrum.cpp
    plugin/SampleDecoding.cpp
    plugin/Mp3Gapless.cpp
    plugin/TunedRender.cpp
    plugin/StateText.cpp
)

set(TARVIK_BINARY_RESOURCES
    resources/logo.png
)

# The window and its parts.
include("${CMAKE_CURRENT_LIST_DIR}/GuiSources.cmake")
list(APPEND TARVIK_PLUGIN_SOURCES ${TARVIK_GUI_SOURCES})
list(APPEND TARVIK_BINARY_RESOURCES ${TARVIK_GUI_RESOURCES})
