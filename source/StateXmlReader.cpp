#include "StateXmlReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <string_view>
#include <vector>

namespace brelvatik
{

namespace
{
using Byte = unsigned char;

// Well-formed UTF-8 of characters that XML allows: no stray or missing continuation bytes, no
// overlong forms, no surrogates, nothing above U+10FFFF, no control character but tab, line feed
// and carriage return, no U+FFFE or U+FFFF. JUCE's own check lets overlong forms through, which its
// strings then count and write back as fewer bytes than they read.
bool isXmlCharacterText (const Byte* bytes, size_t size)
{
    for (size_t i = 0; i < size;)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            if (lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r')
                return false;

            ++i;
            continue;
        }

        size_t extra = 0;
        Byte low = 0x80, high = 0xbf;  // the range of the first continuation byte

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

        for (size_t k = 2; k <= extra; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;

        if (lead == 0xef && bytes[i + 1] == 0xbf && bytes[i + 2] >= 0xbe)
            return false;

        i += extra + 1;
    }

    return true;
}

bool isSpace (Byte c)             { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isAsciiNameStart (Byte c)    { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }
bool isAsciiNameChar (Byte c)     { return isAsciiNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool isDigit (Byte c)             { return c >= '0' && c <= '9'; }

// XML's NameStartChar and NameChar beyond ASCII.
bool isNameStartCode (juce::uint32 c)
{
    return (c >= 0xc0 && c <= 0xd6) || (c >= 0xd8 && c <= 0xf6) || (c >= 0xf8 && c <= 0x2ff)
        || (c >= 0x370 && c <= 0x37d) || (c >= 0x37f && c <= 0x1fff) || (c >= 0x200c && c <= 0x200d)
        || (c >= 0x2070 && c <= 0x218f) || (c >= 0x2c00 && c <= 0x2fef) || (c >= 0x3001 && c <= 0xd7ff)
        || (c >= 0xf900 && c <= 0xfdcf) || (c >= 0xfdf0 && c <= 0xfffd) || (c >= 0x10000 && c <= 0xeffff);
}

bool isNameCode (juce::uint32 c)
{
    return isNameStartCode (c) || c == 0xb7 || (c >= 0x300 && c <= 0x36f) || (c >= 0x203f && c <= 0x2040);
}

bool isXmlCharacter (juce::uint32 c)
{
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff)
        || (c >= 0xe000 && c <= 0xfffd) || (c >= 0x10000 && c <= 0x10ffff);
}

bool equalsIgnoringAsciiCase (std::string_view a, const char* b)
{
    const auto n = std::strlen (b);

    if (a.size() != n)
        return false;

    for (size_t i = 0; i < n; ++i)
    {
        const auto c = (Byte) a[i];

        if ((c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) != (Byte) b[i])
            return false;
    }

    return true;
}

/** One pass over a text already known to be well-formed UTF-8 of XML characters, following XML's
    grammar for a document: the prolog (declaration, comments, processing instructions, document
    type), the root element with its content, and comments, processing instructions and white
    space behind it. Elements are tracked on a stack of their names, not by recursion. */
class DocumentCheck
{
public:
    DocumentCheck (const char* text, size_t size)
        : p (reinterpret_cast<const Byte*> (text)), end (p + size) {}

    bool isAcceptable()
    {
        return prolog() && element() && miscellany() && p == end;
    }

private:
    const Byte* p;
    const Byte* const end;
    std::vector<std::string_view> open;  // the names of the elements not yet closed
    std::set<std::string_view> names;    // ordered, so that no choice of names makes lookups slow
    int numElements = 0, numAttributes = 0;
    bool instructionBeforeText = false;

    bool at (const char* s) const
    {
        const auto n = std::strlen (s);
        return (size_t) (end - p) >= n && std::memcmp (p, s, n) == 0;
    }

    bool skip (const char* s)
    {
        if (! at (s))
            return false;

        p += std::strlen (s);
        return true;
    }

    /** Skips white space; true if there was any. */
    bool space()
    {
        const auto* start = p;

        while (p < end && isSpace (*p))
            ++p;

        return p != start;
    }

    bool equalSign()
    {
        space();

        if (p == end || *p != '=')
            return false;

        ++p;
        space();
        return true;
    }

    // The code point at p; the text is well-formed UTF-8.
    juce::uint32 codePoint (size_t& length) const
    {
        const auto lead = *p;

        if (lead < 0x80) { length = 1; return lead; }
        if (lead < 0xe0) { length = 2; return ((lead & 0x1fu) << 6) | (p[1] & 0x3fu); }
        if (lead < 0xf0) { length = 3; return ((lead & 0x0fu) << 12) | ((p[1] & 0x3fu) << 6) | (p[2] & 0x3fu); }

        length = 4;
        return ((lead & 0x07u) << 18) | ((p[1] & 0x3fu) << 12) | ((p[2] & 0x3fu) << 6) | (p[3] & 0x3fu);
    }

    /** An element or attribute name: XML's Name, in ASCII only. JUCE's parser takes a character
        beyond ASCII for part of a name only where the C library's locale calls it a letter, and
        otherwise refuses the text, so such a name would be read on one machine and not on the next. */
    bool asciiName (std::string_view& result)
    {
        const auto* start = p;

        if (p == end || ! isAsciiNameStart (*p))
            return false;

        while (p < end && isAsciiNameChar (*p))
            ++p;

        if (p < end && *p >= 0x80)
            return false;

        result = { reinterpret_cast<const char*> (start), (size_t) (p - start) };
        return true;
    }

    /** XML's Name, in full: JUCE's parser skips the names of processing instructions and of the
        document type without reading them. */
    bool unicodeName (std::string_view& result)
    {
        const auto* start = p;

        for (bool first = true; p < end; first = false)
        {
            size_t length = 0;
            const auto c = codePoint (length);
            const bool ok = c < 0x80 ? (first ? isAsciiNameStart ((Byte) c) : isAsciiNameChar ((Byte) c))
                                     : (first ? isNameStartCode (c) : isNameCode (c));
            if (! ok)
                break;

            p += length;
        }

        result = { reinterpret_cast<const char*> (start), (size_t) (p - start) };
        return p != start;
    }

    /** Every element and attribute name becomes a string in JUCE's pool of names, which inserts a
        new one into a sorted array: its cost grows with the square of the distinct names. */
    bool countName (std::string_view name)
    {
        names.insert (name);
        return (int) names.size() <= StateXmlBounds::names;
    }

    /** A quoted literal of the prolog; its content is left in `value`. */
    bool literal (std::string_view& value)
    {
        if (p == end || (*p != '"' && *p != '\''))
            return false;

        const auto quote = *p++;
        const auto* start = p;

        while (p < end && *p != quote)
            ++p;

        if (p == end)
            return false;

        value = { reinterpret_cast<const char*> (start), (size_t) (p++ - start) };
        return true;
    }

    // XMLDecl: version, then optionally encoding and standalone, in that order.
    bool declaration()
    {
        p += 5;  // "<?xml"
        std::string_view value;

        if (! space() || ! skip ("version") || ! equalSign() || ! literal (value)
             || value.size() < 3 || value.substr (0, 2) != "1."
             || ! std::all_of (value.begin() + 2, value.end(), [] (char c) { return isDigit ((Byte) c); }))
            return false;

        auto spaced = space();

        // JUCE's parser reads every text as UTF-8, whatever the declaration says.
        if (spaced && skip ("encoding"))
        {
            if (! equalSign() || ! literal (value) || ! equalsIgnoringAsciiCase (value, "utf-8"))
                return false;

            spaced = space();
        }

        if (spaced && skip ("standalone"))
        {
            if (! equalSign() || ! literal (value) || (value != "yes" && value != "no"))
                return false;

            space();
        }

        return skip ("?>");
    }

    // "<!--" and then no "--" before the closing "-->".
    bool comment()
    {
        p += 4;

        for (;;)
        {
            p = static_cast<const Byte*> (std::memchr (p, '-', (size_t) (end - p)));

            if (p == nullptr || end - p < 2)
                return false;

            if (p[1] == '-')
            {
                p += 2;
                return skip (">");
            }

            ++p;
        }
    }

    // "<?", a target other than "xml" in any case, and, after white space, anything up to "?>".
    bool instruction()
    {
        p += 2;
        std::string_view target;

        if (! unicodeName (target) || equalsIgnoringAsciiCase (target, "xml"))
            return false;

        if (skip ("?>"))
            return true;

        if (! space())
            return false;

        for (; end - p >= 2; ++p)
            if (p[0] == '?' && p[1] == '>')
            {
                p += 2;
                return true;
            }

        return false;
    }

    // "<![CDATA[" anything "]]>".
    bool cdata()
    {
        p += 9;

        for (; end - p >= 3; ++p)
            if (p[0] == ']' && p[1] == ']' && p[2] == '>')
            {
                p += 3;
                return true;
            }

        return false;
    }

    /** "<!DOCTYPE", a name and an optional external ID, with no internal subset. JUCE's parser finds
        the declaration's end by counting "<" and ">", quoted or not; it ignores the attribute
        defaults an internal subset declares, and parses the text of its entities as markup. */
    bool documentType()
    {
        p += 9;
        std::string_view name, value;

        if (! space() || ! unicodeName (name))
            return false;

        if (space() && (at ("SYSTEM") || at ("PUBLIC")))
        {
            const bool isPublic = *p == 'P';
            p += 6;

            if (! space())
                return false;

            if (isPublic)
            {
                const auto isPubidChar = [] (char ch)
                {
                    const auto c = (Byte) ch;
                    return c == ' ' || c == '\r' || c == '\n' || juce::CharacterFunctions::isLetterOrDigit ((char) c)
                        || std::strchr ("-'()+,./:=?;!*#@$_%", c) != nullptr;
                };

                if (! literal (value) || ! std::all_of (value.begin(), value.end(), isPubidChar) || ! space())
                    return false;
            }

            if (! literal (value) || value.find_first_of ("<>") != std::string_view::npos)
                return false;

            space();
        }

        return skip (">");
    }

    /** Comments, processing instructions and white space; false if one of them is malformed. */
    bool miscellany()
    {
        for (;;)
        {
            space();

            if (at ("<!--"))
            {
                if (! comment())
                    return false;
            }
            else if (at ("<?"))
            {
                if (! instruction())
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    bool prolog()
    {
        if (at ("<?xml") && end - p > 5 && isSpace (p[5]) && ! declaration())
            return false;

        if (! miscellany())
            return false;

        if (at ("<!DOCTYPE") && (! documentType() || ! miscellany()))
            return false;

        return true;
    }

    /** "&" and one of XML's five named references or a reference to a character, closed by ";".
        JUCE's parser reads anything else after an "&" up to the next ";" as an entity name, parses
        a name that begins with "<" as markup in a string of its own, and can step past the end of
        that string; it misreads a character reference of more than 8 hexadecimal or 12 decimal
        digits, leading zeros included. */
    bool reference()
    {
        ++p;

        if (! skip ("#"))
        {
            for (const char* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
                if (skip (name))
                    return true;

            return false;
        }

        const bool hex = skip ("x");
        const auto maxDigits = hex ? 8 : 12;
        const auto* firstDigit = p;
        juce::int64 code = 0;

        for (; p < end && p - firstDigit < maxDigits; ++p)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *p);

            if (digit < 0 || (! hex && digit > 9))
                break;

            code = code * (hex ? 16 : 10) + digit;
        }

        return p != firstDigit && skip (";") && code <= 0x10ffff && isXmlCharacter ((juce::uint32) code);
    }

    // A quoted attribute value: no "<", and every "&" begins a reference.
    bool attributeValue()
    {
        if (p == end || (*p != '"' && *p != '\''))
            return false;

        const auto quote = *p++;

        while (p < end && *p != quote)
        {
            if (*p == '<')
                return false;

            if (*p == '&')
            {
                if (! reference())
                    return false;
            }
            else
            {
                ++p;
            }
        }

        return skip (quote == '"' ? "\"" : "'");
    }

    // A start tag or an empty-element tag; the element is left open unless empty.
    bool startTag()
    {
        ++p;
        std::string_view name;

        if (! asciiName (name) || ++numElements > StateXmlBounds::elements
             || (int) open.size() >= StateXmlBounds::depth || ! countName (name))
            return false;

        for (int numHere = 0;;)
        {
            const bool spaced = space();

            if (skip ("/>"))
                return true;

            if (skip (">"))
            {
                open.push_back (name);
                return true;
            }

            std::string_view attribute;

            if (! spaced || ! asciiName (attribute) || ! equalSign() || ! attributeValue()
                 || ++numHere > StateXmlBounds::attributesPerElement
                 || ++numAttributes > StateXmlBounds::attributes
                 || ! countName (attribute))
                return false;
        }
    }

    bool endTag()
    {
        p += 2;
        std::string_view name;

        if (! asciiName (name) || name != open.back())
            return false;

        space();
        open.pop_back();
        return skip (">");
    }

    /** Character data up to the next "<" or "&": no "]]>" in it. JUCE's parser never returns from
        an element in which a processing instruction is followed by anything but white space,
        comments and further instructions before the next tag or CDATA section. */
    bool text()
    {
        for (int brackets = 0; p < end && *p != '<' && *p != '&'; ++p)
        {
            if (*p == '>' && brackets >= 2)
                return false;

            if (instructionBeforeText && ! isSpace (*p))
                return false;

            brackets = *p == ']' ? brackets + 1 : 0;
        }

        return true;
    }

    // The root element and everything in it.
    bool element()
    {
        if (! at ("<") || ! startTag())
            return false;

        while (! open.empty())
        {
            bool ok = true;

            if (p == end)
                return false;

            if (at ("</"))
            {
                ok = endTag();
                instructionBeforeText = false;
            }
            else if (at ("<!--"))
            {
                ok = comment();
            }
            else if (at ("<![CDATA["))
            {
                // JUCE makes an element of each: it counts as one.
                ok = ++numElements <= StateXmlBounds::elements && cdata();
                instructionBeforeText = false;
            }
            else if (at ("<?"))
            {
                ok = instruction();
                instructionBeforeText = true;
            }
            else if (at ("<"))
            {
                ok = startTag();
                instructionBeforeText = false;
            }
            else if (at ("&"))
            {
                ok = ! instructionBeforeText && reference();
            }
            else
            {
                ok = text();
            }

            if (! ok)
                return false;
        }

        return true;
    }
};

} // namespace

// getXmlFromBinary, run on a copy of the block that holds the text up to its first zero byte (where
// the text ends anyway) and then zero bytes only: should JUCE's XML parser step past the end of
// its text, the zeros stop it there.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    constexpr int padding = 16;
    constexpr juce::uint32 magic = 0x21324356;

    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    auto textSize = (size_t) (std::find (text, text + juce::jmin (length, sizeInBytes - 8), '\0') - text);

    // A byte order mark is no part of the document, and JUCE's parser refuses a text that begins with one.
    if (textSize >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        textSize -= 3;
    }

    if (textSize == 0 || textSize > (size_t) (std::numeric_limits<int>::max() - 8 - padding))
        return {};

    // A text that is not UTF-8 is no XML document either. Left in, an invalid or cut-short
    // multi-byte sequence makes the parser skip over bytes, the end of the text among them.
    if (! isXmlCharacterText (reinterpret_cast<const Byte*> (text), textSize)
         || ! DocumentCheck (text, textSize).isAcceptable())
        return {};

    juce::MemoryBlock padded (8 + textSize + padding, true);
    padded.copyFrom (data, 0, 4);
    padded.copyFrom (text, 8, textSize);

    const auto paddedLength = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (textSize + padding));
    padded.copyFrom (&paddedLength, 4, sizeof (paddedLength));

    return juce::AudioProcessor::getXmlFromBinary (padded.getData(), (int) padded.getSize());
}

} // namespace brelvatik
