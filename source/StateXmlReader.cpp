#include "StateXmlReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace brelvatik
{

namespace
{
// Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no surrogates,
// nothing above U+10FFFF. JUCE's own check lets overlong forms through, which its strings then
// count and write back as fewer bytes than they read.
bool isWellFormedUtf8 (const char* text, int size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);

    for (int i = 0; i < size;)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        int extra = 0;
        unsigned char low = 0x80, high = 0xbf;  // the range of the first continuation byte

        if      (lead >= 0xc2 && lead <= 0xdf)   extra = 1;
        else if (lead == 0xe0)                   { extra = 2; low = 0xa0; }
        else if (lead >= 0xe1 && lead <= 0xec)   extra = 2;
        else if (lead == 0xed)                   { extra = 2; high = 0x9f; }
        else if (lead >= 0xee && lead <= 0xef)   extra = 2;
        else if (lead == 0xf0)                   { extra = 3; low = 0x90; }
        else if (lead >= 0xf1 && lead <= 0xf3)   extra = 3;
        else if (lead == 0xf4)                   { extra = 3; high = 0x8f; }
        else                                     return false;

        if (size - i <= extra || bytes[i + 1] < low || bytes[i + 1] > high)
            return false;

        for (int k = 2; k <= extra; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;

        i += extra + 1;
    }

    return true;
}

// JUCE's XML parser never returns from an element in which a processing instruction ("<?...?>") is
// followed by text. A saved text holds no "<?" but its XML declaration at the start.
bool hasNoInnerProcessingInstruction (const char* text, int size)
{
    const auto* end = text + size;
    const char marker[] = "<?";
    const auto* instruction = std::search (text, end, marker, marker + 2);

    if (instruction == end)
        return true;

    const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };

    return std::all_of (text, instruction, isSpace)
        && std::search (instruction + 2, end, marker, marker + 2) == end;
}

// Every "&" begins one of XML's five named references or a character reference to a Unicode
// character, closed by ";": all a save writes. JUCE's parser reads anything else after an "&" up to
// the next ";" as an entity name, parses a name that begins with "<" as markup in a string of its
// own, and can step past the end of that string (as it can past a "&#x" cut short).
bool hasOnlyWellFormedReferences (const char* text, int size)
{
    const std::string t (text, (size_t) size);

    for (auto i = t.find ('&'); i != std::string::npos; i = t.find ('&', i + 1))
    {
        bool named = false;

        for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            named = named || juce::String (t.substr (i + 1, std::strlen (name))).equalsIgnoreCase (name);

        if (named)
            continue;

        if (i + 1 >= t.size() || t[i + 1] != '#')
            return false;

        const bool hex = i + 2 < t.size() && (t[i + 2] == 'x' || t[i + 2] == 'X');
        auto k = i + (hex ? 3 : 2);
        const auto firstDigit = k;
        long code = 0;

        for (; k < t.size() && k - firstDigit < 8; ++k)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) t[k]);

            if (digit < 0 || (! hex && digit > 9))
                break;

            code = code * (hex ? 16 : 10) + digit;
        }

        if (k == firstDigit || k >= t.size() || t[k] != ';'
             || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
    }

    return true;
}

} // namespace

// getXmlFromBinary, run on a copy of the block that holds the text up to its first zero byte (where
// the text ends anyway) and then zero bytes only: should JUCE's XML parser step past the end of
// its text, as it does after a "&#x" cut short, the zeros stop it there.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    constexpr int padding = 16;

    if (sizeInBytes <= 8)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const auto textSize = (int) (std::find (text, text + juce::jmin (length, sizeInBytes - 8), '\0') - text);

    if (textSize == 0 || textSize > std::numeric_limits<int>::max() - 8 - padding)
        return {};

    // A text that is not UTF-8 is no XML document either. Left in, an invalid or cut-short
    // multi-byte sequence makes the parser skip over bytes, the end of the text among them.
    if (! isWellFormedUtf8 (text, textSize))
        return {};

    if (! hasNoInnerProcessingInstruction (text, textSize) || ! hasOnlyWellFormedReferences (text, textSize))
        return {};

    juce::MemoryBlock padded ((size_t) (8 + textSize + padding), true);
    padded.copyFrom (data, 0, (size_t) (8 + textSize));

    const auto paddedLength = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (textSize + padding));
    padded.copyFrom (&paddedLength, 4, sizeof (paddedLength));

    return juce::AudioProcessor::getXmlFromBinary (padded.getData(), (int) padded.getSize());
}

} // namespace brelvatik
