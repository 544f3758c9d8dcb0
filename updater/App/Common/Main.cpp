#include "includes.h"

class Application : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "VLXUpdateProgram"; }
    const juce::String getApplicationVersion() override { return "0.0.0.1"; }
    void initialise(const juce::String&) override { quit(); }
    void shutdown() override {}
};

START_JUCE_APPLICATION(Application)
