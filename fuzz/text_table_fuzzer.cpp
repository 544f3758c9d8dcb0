// Feeds arbitrary bytes to the text-table parser, for each section it can be asked for.
#include "Loader.h"

#include <cstdint>
#include <vector>

namespace
{
juce::ScopedJuceInitialiser_GUI* juceRuntime = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    juceRuntime = new juce::ScopedJuceInitialiser_GUI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;

    // The parser reads exactly the given byte count: an exact-size copy lets the sanitizer see
    // any read past the table.
    std::vector<char> table(data, data + size);
    const char* text = table.empty() ? nullptr : table.data();
    const int length = static_cast<int>(size);

    TxtLoader* loader = TxtLoader::getInstance();
    for (FlgTable section : { FLG_FONT_MAC, FLG_LANG, FLG_STR })
    {
        juce::String out[24];
        loader->Load(&text, &length, section, out, 24);
    }
    return 0;
}
