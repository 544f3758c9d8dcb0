#include "Loader.h"

#include "Binary.h"
#include "PreferredLanguages.h"
#include "Table.h"

#include <cstring>
#include <string>

TxtLoader* TxtLoader::m_pinstance = nullptr;

namespace
{
// A line holds at most this many bytes; a longer one is cut here and the rest of it skipped.
const int MAX_LINE_LENGTH = 2047;

const unsigned int STRING_COUNT = 24;
const unsigned int LANGUAGE_COUNT = 12;

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n' || c == '\0';
}

// The sections that a header line selects, by the first keyword found in it.
FlgTable sectionOfHeader(const char* line)
{
    if (std::strstr(line, "FONT_MAC") != nullptr)
        return FLG_FONT_MAC;
    if (std::strstr(line, "LANG") != nullptr)
        return FLG_LANG;
    if (std::strstr(line, "STR") != nullptr)
        return FLG_STR;
    return FLG_NONE;
}

// The length of the well-formed UTF-8 sequence at `p`, or 0 when none starts there: no
// overlong forms, no surrogates, nothing above U+10FFFF.
int wellFormedSequenceLength(const unsigned char* p, size_t remaining)
{
    const unsigned char lead = p[0];
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned char secondLow = 0x80, secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        secondLow = lead == 0xE0 ? 0xA0 : 0x80;
        secondHigh = lead == 0xED ? 0x9F : 0xBF;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        secondLow = lead == 0xF0 ? 0x90 : 0x80;
        secondHigh = lead == 0xF4 ? 0x8F : 0xBF;
    }
    if (length == 0 || remaining < static_cast<size_t>(length))
        return 0;
    if (p[1] < secondLow || p[1] > secondHigh)
        return 0;
    for (int i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return length;
}

// JUCE's conversion trusts its input: it sizes the new string by the characters it decodes
// but copies the raw bytes, so malformed UTF-8 (an overlong form, a cut sequence) makes it
// write past the string. A value that is not well-formed has every byte that starts no
// well-formed sequence replaced by U+FFFD before it is converted.
juce::String decodeValue(const char* value)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(value);
    const size_t size = std::strlen(value);
    size_t at = 0;
    while (at < size)
    {
        const int length = wellFormedSequenceLength(bytes + at, size - at);
        if (length == 0)
            break;
        at += static_cast<size_t>(length);
    }
    if (at == size)
        return juce::String::fromUTF8(value);

    std::string repaired(value, at);
    while (at < size)
    {
        const int length = wellFormedSequenceLength(bytes + at, size - at);
        if (length == 0)
        {
            repaired += "\xEF\xBF\xBD";
            ++at;
        }
        else
        {
            repaired.append(value + at, static_cast<size_t>(length));
            at += static_cast<size_t>(length);
        }
    }
    return juce::String::fromUTF8(repaired.c_str());
}

// The platform hands out identifiers that are only usable as short ASCII text; anything
// longer than 15 characters or outside ASCII matches no code.
bool copyAsShortAscii(const std::string& identifier, char (&buffer)[16])
{
    if (identifier.size() >= sizeof(buffer))
        return false;
    for (unsigned char c : identifier)
        if (c == 0 || c > 0x7F)
            return false;
    std::memcpy(buffer, identifier.c_str(), identifier.size() + 1);
    return true;
}
} // namespace

void TxtLoader::createInstance()
{
    if (m_pinstance != nullptr)
        return;
    m_pinstance = new TxtLoader();
    m_pinstance->setLocale(m_pinstance->chkLocale());
}

TxtLoader* TxtLoader::getInstance()
{
    if (m_pinstance == nullptr)
        createInstance();
    return m_pinstance;
}

void TxtLoader::releaseInstance()
{
    if (m_pinstance == nullptr)
        return;
    delete m_pinstance;
    m_pinstance = nullptr;
}

TxtLoader::TxtLoader() : m_index(0xFFFFFFFF), m_enable{}
{
    Load(&language_txt_pointer, &language_txt_length, FLG_FONT_MAC, m_font, LANGUAGE_COUNT);
    Load(&language_txt_pointer, &language_txt_length, FLG_LANG, m_lang, LANGUAGE_COUNT);
}

TxtLoader::~TxtLoader() = default;

unsigned int TxtLoader::chkLocale()
{
    for (bool& enable : m_enable)
        enable = true;

    for (const std::string& identifier : preferredLanguages())
    {
        char ascii[16];
        if (!copyAsShortAscii(identifier, ascii))
            continue;
        const juce::String candidate(ascii);
        for (int i = 0; i < LANG_LIST_SIZE; ++i)
            if (candidate.startsWithIgnoreCase(plangList[i]))
                return static_cast<unsigned int>(i);
    }
    return 0;
}

void TxtLoader::setLocale(unsigned int index)
{
    // Only a language index names a string table; anything else leaves the language as it is.
    if (index == m_index || index >= static_cast<unsigned int>(TEXT_LIST_SIZE))
        return;
    m_index = index;
    Load(ptextList[index].pointer, ptextList[index].length, FLG_STR, m_string, STRING_COUNT);
}

const juce::String& TxtLoader::getString(unsigned int i) const
{
    return i < STRING_COUNT ? m_string[i] : m_empty;
}

const juce::String& TxtLoader::getLang(unsigned int i) const
{
    return i < LANGUAGE_COUNT ? m_lang[i] : m_empty;
}

const juce::String& TxtLoader::getFont(unsigned int i) const
{
    return i < LANGUAGE_COUNT ? m_font[i] : m_empty;
}

const juce::String& TxtLoader::getFont() const
{
    return getFont(m_index);
}

void TxtLoader::Load(const char** text, const int* length, FlgTable section, juce::String* out, int max)
{
    if (text == nullptr || length == nullptr || *text == nullptr || out == nullptr)
        return;
    const int size = *length;
    if (size <= 0)
        return;
    const char* const table = *text;

    char line[MAX_LINE_LENGTH + 1];
    char value[MAX_LINE_LENGTH + 1];
    FlgTable current = FLG_NONE;
    int number = 0;

    int position = 0;
    while (position < size)
    {
        int lineEnd = position;
        while (lineEnd < size && !isLineEnd(table[lineEnd]))
            ++lineEnd;

        const int lineLength = std::min(lineEnd - position, MAX_LINE_LENGTH);
        std::memcpy(line, table + position, static_cast<size_t>(lineLength));
        line[lineLength] = '\0';

        position = lineEnd;
        if (position < size)
        {
            const bool crLf = table[position] == '\r' && position + 1 < size && table[position + 1] == '\n';
            position += crLf ? 2 : 1;
        }

        if (lineLength == 0 || line[0] == '#')
            continue;

        if (line[0] == ':')
        {
            if (std::strstr(line, "EOF") != nullptr)
                return;
            current = sectionOfHeader(line);
            continue;
        }

        if (current == section && number < max)
        {
            Read(line, value);
            out[number] = decodeValue(value);
            ++number;
        }
    }
}

void TxtLoader::Read(char* line, char* value)
{
    const char* in = std::strchr(line, '"');
    char* stored = value;
    if (in != nullptr)
    {
        ++in;
        while (*in != '\0' && *in != '"')
        {
            if (*in == '\\')
            {
                const char next = in[1];
                const char escaped = next == '"'    ? '"'
                                     : next == '\\' ? '\\'
                                     : next == 'n'  ? '\n'
                                     : next == 'r'  ? '\r'
                                     : next == 't'  ? '\t'
                                                    : '\0';
                if (escaped != '\0')
                {
                    *stored++ = escaped;
                    in += 2;
                    continue;
                }
            }
            *stored++ = *in++;
        }
    }
    *stored = '\0';
}
