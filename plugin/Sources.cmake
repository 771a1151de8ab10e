# The plug-in's own sources (warnings are errors in these) and its embedded resources.
set(TARVIK_PLUGIN_SOURCES
    plugin/Parameters.cpp
    plugin/PluginProcessor.cpp
    plugin/PitchDetector.cpp
    plugin/DSPProcessor.cpp
    plugin/SamplerVoice.cpp
    plugin/SampleAnalysis.cpp
    plugin/TunedRender.cpp
)

set(TARVIK_BINARY_RESOURCES
    resources/logo.png
)
