// Renders every screen of the panel in every language to PNG files, the panel painted with
// its children as the window shows it, so the layout can be looked at without a display:
//   render_screens OUTPUT_DIR
// writes OUTPUT_DIR/<language>-<screen>.png and one sheet per language, <language>.png, with
// all of its screens one below the other.
#include "AlineButton.h"
#include "FontMapping.h"
#include "Loader.h"
#include "MainComponent.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
const char* const LanguageNames[12] = { "english", "french",  "german",  "spanish", "italian",  "dutch",
                                        "russian", "portuguese", "simplified_chinese", "traditional_chinese",
                                        "korean",  "japanese" };

struct Screen
{
    const char* name;
    MainComponent::UpdaterStatus_t status;
    int fileValid;
};

const Screen Screens[] = {
    { "language", MainComponent::STATUS_LANGUAGE, 1 },   { "not_recognized", MainComponent::STATUS_NOT_RECOGNIZED, 1 },
    { "ready", MainComponent::STATUS_READY, 1 },         { "updating", MainComponent::STATUS_UPDATING, 1 },
    { "complete", MainComponent::STATUS_COMPLETE, 1 },   { "error", MainComponent::STATUS_ERROR, 1 },
    { "invalid_file", MainComponent::STATUS_ERROR, 0 },
};

bool writePng(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream(image, out);
}

juce::Image render(MainComponent& panel, const Screen& screen, unsigned int language)
{
    TxtLoader::getInstance()->setLocale(language);
    panel.m_fileValid = screen.fileValid;
    panel.m_deviceVersion = 104;
    panel.m_updateVersion = 105;
    panel.m_progress = 0.42;
    panel.m_updaterStatus = screen.status;
    panel.updateCtrl();
    // The bar moves towards its value on a timer; let it get there before the picture.
    if (screen.status == MainComponent::STATUS_UPDATING)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(800);
    return panel.createComponentSnapshot(panel.getLocalBounds(), true, 1.0f);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }

    // The screens are drawn into images: no X server is needed, and none is opened (a display
    // name without a colon names none), so the run does not depend on one staying up.
    setenv("DISPLAY", "no-display", 1);

    juce::ScopedJuceInitialiser_GUI gui;
    installFontMapping();

    const juce::File outputDir = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    if (!outputDir.createDirectory())
    {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    bool ok = true;
    {
        MainComponent panel;
        const int sheetHeight = (int) std::size(Screens) * (panel.getHeight() + 4);
        for (unsigned int language = 0; language < 12; ++language)
        {
            juce::Image sheet(juce::Image::RGB, panel.getWidth(), sheetHeight, true);
            juce::Graphics g(sheet);
            g.fillAll(juce::Colours::darkgrey);
            int y = 0;
            for (const Screen& screen : Screens)
            {
                const juce::Image image = render(panel, screen, language);
                const juce::String name = juce::String(LanguageNames[language]) + "-" + screen.name + ".png";
                ok = writePng(image, outputDir.getChildFile(name)) && ok;
                g.drawImageAt(image, 0, y);
                y += panel.getHeight() + 4;
            }
            ok = writePng(sheet, outputDir.getChildFile(juce::String(LanguageNames[language]) + ".png")) && ok;
        }
    }

    if (!ok)
        std::fprintf(stderr, "could not write every picture to %s\n", argv[1]);
    return ok ? 0 : 1;
}
