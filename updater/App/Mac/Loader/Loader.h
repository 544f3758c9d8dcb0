#pragma once

#include "includes.h"

// Sections of a text table.
enum FlgTable
{
    FLG_NONE = 0,
    FLG_FONT_MAC = 2,
    FLG_LANG = 3,
    FLG_STR = 4
};

// The one source of every interface text: the twelve language names and font names, and the
// 24 UI strings of the current language.
class TxtLoader
{
public:
    static void createInstance();
    static TxtLoader* getInstance();
    static void releaseInstance();

    virtual ~TxtLoader();

    unsigned int chkLocale();
    void setLocale(unsigned int index);

    const juce::String& getString(unsigned int i) const;
    const juce::String& getLang(unsigned int i) const;
    const juce::String& getFont(unsigned int i) const;
    const juce::String& getFont() const;

    void Load(const char** text, const int* length, FlgTable section, juce::String* out, int max);
    void Read(char* line, char* value);

    unsigned int m_index; // 0xFFFFFFFF until the first language is loaded, then 0 to 11

private:
    TxtLoader();

    juce::String m_empty;

public:
    bool m_enable[12];

private:
    juce::String m_font[12];
    juce::String m_lang[12];
    juce::String m_string[24];

    static TxtLoader* m_pinstance;

    JUCE_DECLARE_NON_COPYABLE(TxtLoader)
};

// The one source of the embedded images, by index; image 0 is the warning image.
class ImageLoader
{
public:
    static void createInstance();
    static ImageLoader* getInstance();
    static void releaseInstance();

    virtual ~ImageLoader();

    void Load(unsigned int index, juce::Image** out);
    juce::Image* getImage(unsigned int index);

private:
    ImageLoader();

    juce::Image* m_image; // null when the embedded image cannot be decoded

    // The loader's own copy of the image the cache decoded, shared with no one: the cache lets
    // go of its entry a few seconds after start.
    juce::Image m_cachedImage;

    static ImageLoader* m_pinstance;

    JUCE_DECLARE_NON_COPYABLE(ImageLoader)
};
