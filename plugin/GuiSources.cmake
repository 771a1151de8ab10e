# Sources of the window (editor, look and feel, knob, key strip, wave display) and the
# resources they embed, relative to the project root.
set(TARVIK_GUI_SOURCES
)
set(TARVIK_GUI_RESOURCES
)
