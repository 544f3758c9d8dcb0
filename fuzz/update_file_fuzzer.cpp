// Feeds arbitrary bytes to the update-file check as the file beside the executable.
#include "MainComponent.h"

#include <cstdint>
#include <memory>

namespace
{
juce::ScopedJuceInitialiser_GUI* juceRuntime = nullptr;
MainComponent* panel = nullptr;
juce::String fileName;
juce::File file;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    juceRuntime = new juce::ScopedJuceInitialiser_GUI();
    panel = new MainComponent();
    fileName = "fuzz-" + juce::String(juce::Process::getCurrentProcessId()) + ".upd";
    file = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
               .getParentDirectory()
               .getChildFile(fileName);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!file.replaceWithData(data, size))
        return 0;

    static const unsigned char marker[] = "VLX-KT40 ";
    int version = -1;
    const int result = panel->checkUPD(fileName, marker, &version);

    // A file that passes has a complete header and eight complete blocks.
    if (result > 0 && size < 340 + static_cast<std::size_t>(result))
        __builtin_trap();
    if (result > 0)
        for (int k = 0; k < 8; ++k)
            if (panel->m_blockLength[k] > 0x7fffffffu)
                __builtin_trap();
    return 0;
}
