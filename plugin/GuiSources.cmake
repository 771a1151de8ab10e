# Sources of the window (editor, look and feel, knob, key strip, wave display, the file a drag
# out of the window hands over) and the resources they embed, relative to the project root.
set(TARVIK_GUI_SOURCES
    plugin/TarvikLookAndFeel.cpp
    plugin/TarvikKnob.cpp
    plugin/KeyStrip.cpp
    plugin/WaveDisplay.cpp
    plugin/TunedDragFile.cpp
    plugin/PluginEditor.cpp
)
# The Helvetica-metric face that stands in for "Helvetica Neue" where the system lacks it.
set(TARVIK_GUI_RESOURCES
    resources/texgyreheros-regular.otf
    resources/texgyreheros-bold.otf
)
