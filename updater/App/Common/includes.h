#pragma once

// The one header through which the program's own code reaches JUCE.
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Size of every input-report buffer; a longer report is cut to its first 1024 bytes.
#define HID_REPORT_BUFFER_SIZE 1024
