// The life cycle and accessors of the text loader and the image loader.
#include "Binary.h"
#include "Loader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
// Every case starts from German preferences and no loader alive.
class Loaders : public testing::Test
{
protected:
    // German is index 2, so a choice really made differs from the fallback 0. The other three
    // variables are removed because they would come before LANG or override it. The loaders go
    // last, in case an earlier test in the process left one alive.
    void SetUp() override
    {
        unsetenv("LANGUAGE");
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", "de_DE.UTF-8", 1);
        TxtLoader::releaseInstance();
        ImageLoader::releaseInstance();
    }
    void TearDown() override
    {
        ImageLoader::releaseInstance();
        TxtLoader::releaseInstance();
    }
};

const unsigned int ENGLISH = 0, FRENCH = 1, GERMAN = 2, DUTCH = 5, RUSSIAN = 6;

TEST_F(Loaders, GetInstanceCreatesOneAndChoosesTheLanguage)
{
    TxtLoader* loader = TxtLoader::getInstance();
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->m_index, GERMAN);
    EXPECT_EQ(loader->getString(8), "Sprachauswahl");
    EXPECT_EQ(TxtLoader::getInstance(), loader);
}

TEST_F(Loaders, SecondCreateInstanceChangesNothing)
{
    TxtLoader::createInstance();
    TxtLoader* loader = TxtLoader::getInstance();
    // Dutch differs from what the environment asks for, so a second creation that chose again
    // would show as German.
    loader->setLocale(DUTCH);
    TxtLoader::createInstance();
    EXPECT_EQ(TxtLoader::getInstance(), loader);
    EXPECT_EQ(loader->m_index, DUTCH);
}

TEST_F(Loaders, ReleaseEndsTheInstanceAndANewOneChoosesAgain)
{
    TxtLoader::getInstance()->setLocale(DUTCH);
    TxtLoader::releaseInstance();
    TxtLoader::releaseInstance(); // nothing left to release
    // The index is compared and not the address, since a new instance may be placed where the old
    // one was.
    EXPECT_EQ(TxtLoader::getInstance()->m_index, GERMAN);
}

TEST_F(Loaders, OutOfRangeIndexesGiveTheEmptyString)
{
    const TxtLoader* loader = TxtLoader::getInstance();
    // Strings are numbered from 1 to 23 and languages from 0 to 11. The checks cover both ends,
    // where 23 and 11 still give text.
    EXPECT_EQ(loader->getString(0), "");
    EXPECT_EQ(loader->getString(24), "");
    EXPECT_EQ(loader->getString(0xFFFFFFFF), "");
    EXPECT_EQ(loader->getLang(12), "");
    EXPECT_EQ(loader->getFont(12), "");
    // Compares addresses: the accessors return references, so even an index out of range must
    // refer to a string that outlives the call.
    EXPECT_EQ(&loader->getString(24), &loader->getLang(12)) << "one empty string for all";
    EXPECT_EQ(loader->getString(23).isEmpty(), false);
    EXPECT_EQ(loader->getLang(11).isEmpty(), false);
}

TEST_F(Loaders, FontFollowsTheLanguage)
{
    TxtLoader* loader = TxtLoader::getInstance();
    loader->setLocale(RUSSIAN);
    EXPECT_EQ(loader->getFont(), "Helvetica Neue");
    loader->setLocale(ENGLISH);
    EXPECT_EQ(loader->getFont(), "Arial");
    // With an index the font is that of the given language, whatever the current one is.
    EXPECT_EQ(loader->getFont(11), "Hiragino Maru Gothic Pro W4");
    // The literal is split after \xA7 because the a of "ais" is a hexadecimal digit and would be
    // read as part of the escape.
    EXPECT_EQ(loader->getLang(1), juce::String::fromUTF8("Fran\xC3\xA7" "ais"));
}

TEST_F(Loaders, ReferencesShowTheNewLanguageAfterSetLocale)
{
    TxtLoader* loader = TxtLoader::getInstance();
    // Held across setLocale on purpose. It stays good only because the new texts are assigned to
    // the same string objects; a replaced table would leave it dangling.
    const juce::String& prompt = loader->getString(9);
    EXPECT_EQ(prompt, juce::String::fromUTF8("Bitte w\xC3\xA4hlen Sie eine Sprache."));

    loader->setLocale(FRENCH);
    EXPECT_EQ(loader->m_index, FRENCH);
    EXPECT_EQ(prompt, "Veuillez choisir une langue.");

    std::vector<juce::String> french(24);
    // Loads the French table a second time into an array of the test's own, as the yardstick for
    // all 24 entries, including the empty one at 0.
    loader->Load(&french_txt_pointer, &french_txt_length, FLG_STR, french.data(), 24);
    for (unsigned int n = 0; n < 24; ++n)
        EXPECT_EQ(loader->getString(n), french[n]) << "UI string " << n;
}

TEST_F(Loaders, SetLocaleWithTheCurrentIndexLoadsNothing)
{
    TxtLoader* loader = TxtLoader::getInstance();
    // Mark a loaded string: only a reload would bring the table's text back.
    const_cast<juce::String&>(loader->getString(9)) = "marked";
    loader->setLocale(GERMAN);
    EXPECT_EQ(loader->getString(9), "marked");
    // A real change of language loads the table and overwrites the mark, which shows that the mark
    // would not have survived a reload above.
    loader->setLocale(FRENCH);
    EXPECT_EQ(loader->getString(9), "Veuillez choisir une langue.");
}

TEST_F(Loaders, SetLocaleBeyondTheLanguagesIsIgnored)
{
    TxtLoader* loader = TxtLoader::getInstance();
    // 12 is the first index past the last language. The largest values would turn negative if the
    // check were made on a signed number.
    for (unsigned int index : {12u, 13u, 0xFFFFFFFEu, 0xFFFFFFFFu})
    {
        loader->setLocale(index);
        EXPECT_EQ(loader->m_index, GERMAN) << index;
        EXPECT_EQ(loader->getString(8), "Sprachauswahl") << index;
    }
}

TEST_F(Loaders, WarningImageIs56By55WithAlpha)
{
    juce::Image* image = ImageLoader::getInstance()->getImage(0);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->isValid());
    EXPECT_EQ(image->getWidth(), 56);
    EXPECT_EQ(image->getHeight(), 55);
    EXPECT_TRUE(image->hasAlphaChannel());
    EXPECT_EQ(ImageLoader::getInstance()->getImage(1), nullptr);
    EXPECT_EQ(ImageLoader::getInstance()->getImage(0xFFFFFFFF), nullptr);
}

TEST_F(Loaders, WarningImageIsSharedWithNoOne)
{
    // Not even with JUCE's image cache, which checks every 2 s for as long as one of its images
    // is still in use elsewhere.
    juce::Image* image = ImageLoader::getInstance()->getImage(0);
    ASSERT_NE(image, nullptr);
    // The one reference is the loader's own; getImage returns a pointer to its image and so adds
    // none.
    EXPECT_EQ(image->getReferenceCount(), 1);
}

TEST_F(Loaders, SecondCreateInstanceKeepsTheImage)
{
    ImageLoader::createInstance();
    ImageLoader* loader = ImageLoader::getInstance();
    juce::Image* image = loader->getImage(0);
    ImageLoader::createInstance();
    EXPECT_EQ(ImageLoader::getInstance(), loader);
    EXPECT_EQ(loader->getImage(0), image);
}

TEST_F(Loaders, ReleaseGivesTheImageBackOnce)
{
    // Copying a juce::Image shares the pixel data and raises its count, so the data outlives the
    // loader and the count can still be read after the release.
    const juce::Image held = *ImageLoader::getInstance()->getImage(0);
    const int usesWithLoader = held.getReferenceCount();
    ImageLoader::releaseInstance();
    EXPECT_EQ(held.getReferenceCount(), usesWithLoader - 1);
    ImageLoader::releaseInstance();
    // A second release must not drop a reference again, as that one would belong to held.
    EXPECT_EQ(held.getReferenceCount(), usesWithLoader - 1);
}

TEST_F(Loaders, NewInstanceAfterReleaseHasTheImageAgain)
{
    ImageLoader::getInstance();
    ImageLoader::releaseInstance();
    juce::Image* image = ImageLoader::getInstance()->getImage(0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 56);
}

TEST_F(Loaders, DamagedImageBytesGiveNoImage)
{
    // The same bytes with the PNG signature broken, put where the embedded image is reached.
    std::vector<char> damaged(warning_png_pointer, warning_png_pointer + warning_png_length);
    damaged[1] = 'X';
    const char* embedded = warning_png_pointer;
    warning_png_pointer = damaged.data();
    // SetUp left no image loader alive, so this call creates one, and it reads the bytes through
    // the redirected pointer.
    juce::Image* image = ImageLoader::getInstance()->getImage(0);
    // Released while damaged still exists, and before the pointer is put back, so that the next
    // test decodes the real image. After this, image is only compared with null and not followed.
    ImageLoader::releaseInstance();
    warning_png_pointer = embedded;
    EXPECT_EQ(image, nullptr);
}
} // namespace
