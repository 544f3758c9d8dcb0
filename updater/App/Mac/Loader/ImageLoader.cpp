#include "Loader.h"

#include "Table.h"

ImageLoader* ImageLoader::m_pinstance = nullptr;

void ImageLoader::createInstance()
{
    if (m_pinstance != nullptr)
        return;
    m_pinstance = new ImageLoader();
}

ImageLoader* ImageLoader::getInstance()
{
    if (m_pinstance == nullptr)
        createInstance();
    return m_pinstance;
}

void ImageLoader::releaseInstance()
{
    if (m_pinstance == nullptr)
        return;
    delete m_pinstance;
    m_pinstance = nullptr;
}

ImageLoader::ImageLoader() : m_image(nullptr)
{
    Load(0, &m_image);
}

ImageLoader::~ImageLoader()
{
    // m_image points into the loader's own image, which goes with it: never delete it.
    m_image = nullptr;
    m_cachedImage = juce::Image();
}

void ImageLoader::Load(unsigned int index, juce::Image** out)
{
    *out = nullptr;
    if (index >= static_cast<unsigned int>(IMAGE_LIST_SIZE))
        return;
    const TableEntry& entry = pimageList[index];
    if (*entry.pointer == nullptr || *entry.length <= 0)
        return;
    m_cachedImage = juce::ImageCache::getFromMemory(*entry.pointer, *entry.length);
    // JUCE's cache checks every 2 s whether anyone still uses its images, and keeps checking for as
    // long as one is shared: an image of our own lets the cache forget it and its timer stop, so
    // an idle program sleeps.
    m_cachedImage.duplicateIfShared();
    if (m_cachedImage.isValid())
        *out = &m_cachedImage;
}

juce::Image* ImageLoader::getImage(unsigned int index)
{
    return index == 0 ? m_image : nullptr;
}
