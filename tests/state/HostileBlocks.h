#pragma once

// Builders of state blocks for the hostile-state tests and the restore benchmark: the processor's
// block around a text, and texts made from a saved one by adding markup to it. No JUCE here.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace hostile
{
using Bytes = std::vector<std::uint8_t>;

// The bounds of a restored text, as the README names them.
constexpr int maxDepth = 64;
constexpr int maxAttributesPerElement = 256;
constexpr int maxElements = 65536;
constexpr int maxAttributes = 131072;
constexpr int maxNames = 4096;

/** The text of a saved state: the processor's block holds it at offset 8, its length before it. */
inline std::string textOf (const Bytes& state)
{
    const auto length = (size_t) state[4] | (size_t) state[5] << 8 | (size_t) state[6] << 16 | (size_t) state[7] << 24;
    return std::string (state.begin() + 8, state.begin() + 8 + (long) length);
}

/** The processor's block around a text: magic number, length, the text and a zero byte. */
inline Bytes stateBlock (const std::string& text)
{
    Bytes b { 0x56, 0x43, 0x32, 0x21 };

    for (int i = 0; i < 4; ++i)
        b.push_back ((std::uint8_t) ((text.size() >> (8 * i)) & 0xff));

    b.insert (b.end(), text.begin(), text.end());
    b.push_back (0);
    return b;
}

inline std::string repeated (const std::string& s, int times)
{
    std::string result;
    result.reserve (s.size() * (size_t) times);

    for (int i = 0; i < times; ++i)
        result += s;

    return result;
}

inline std::string numbered (const char* prefix, int n)
{
    char digits[16];
    std::snprintf (digits, sizeof (digits), "%05d", n);
    return prefix + std::string (digits);
}

inline std::string nested (int levels)
{
    return repeated ("<a>", levels) + repeated ("</a>", levels);
}

/** n attributes with distinct names, the names in falling order (each one a new first name in
    JUCE's sorted pool of names, the costliest order). */
inline std::string distinctAttributes (int n)
{
    std::string result;

    for (int i = n; --i >= 0;)
        result += " " + numbered ("a", i) + "=\"\"";

    return result;
}

/** n empty elements with distinct names, in falling order. */
inline std::string distinctElements (int n)
{
    std::string result;

    for (int i = n; --i >= 0;)
        result += "<" + numbered ("e", i) + "/>";

    return result;
}

inline const std::string rootTag = "<PARAMETERS>";

inline std::string withContent (const std::string& text, const std::string& content)
{
    const auto at = text.find (rootTag) + rootTag.size();
    return text.substr (0, at) + content + text.substr (at);
}

inline std::string withProlog (const std::string& text, const std::string& prolog)
{
    const auto at = text.find (rootTag);
    return text.substr (0, at) + prolog + text.substr (at);
}

/** Attributes put into the first parameter's tag, before its own two. */
inline std::string withAttributesOnAParameter (const std::string& text, const std::string& attributes)
{
    const std::string tag = "<PARAM";
    const auto at = text.find (tag + " ") + tag.size();
    return text.substr (0, at) + attributes + text.substr (at);
}

// Our own save holds 9 elements (the root and 8 parameters), 16 attributes and 4 names.
constexpr int savedElements = 9, savedAttributes = 16, savedNames = 4;

/** Foreign children that bring the attributes in all to `total`, 256 to an element but the last. */
inline std::string attributesInAll (int total)
{
    std::string result;

    for (int left = total - savedAttributes; left > 0; left -= maxAttributesPerElement)
        result += "<x" + distinctAttributes (std::min (left, maxAttributesPerElement)) + "/>";

    return result;
}

/** Every bound reached at once: 64 levels, 65536 elements, 131072 attributes, 256 of them on most
    elements, each name there twice, and 4096 distinct names, new ones in falling order. */
inline std::string everyBound (const std::string& text)
{
    const int chainNames = 1, childNames = 1;                     // "d" and "e"
    const int attributeNames = maxNames - savedNames - chainNames - childNames;
    const int perChild = maxAttributesPerElement / 2;             // names on a child, each given twice

    std::string children;
    int elements = savedElements + (maxDepth - 1), attributes = savedAttributes, next = 0;

    while (attributes < maxAttributes)
    {
        const auto here = std::min (perChild, (maxAttributes - attributes) / 2);
        std::string tag = "<e";

        for (int i = 0; i < here; ++i)
        {
            const auto name = numbered ("n", attributeNames - 1 - (next++ % attributeNames));
            tag += " " + name + "=\"1\" " + name + "=\"2\"";
        }

        children += tag + "/>";
        attributes += 2 * here;
        ++elements;
    }

    return withContent (text, repeated ("<d>", maxDepth - 1) + repeated ("</d>", maxDepth - 1)
                                  + children + repeated ("<e/>", maxElements - elements));
}

// JUCE's private trailer behind the processor's block: eight zero bytes, a value tree in JUCE's
// binary form, the tree's size as a 64-bit value and the 15 bytes "JUCEPrivateData". The builders
// below make trailers that lie about their size or hold trees that JUCE's binary reader cannot be
// trusted with.
namespace trailer
{
inline void appendString (Bytes& b, const std::string& s)
{
    // One byte at a time: GCC 12 mistakes a range insert into a vector that has just grown for an
    // overflow (-Wstringop-overflow).
    for (const char c : s)
        b.push_back ((std::uint8_t) c);

    b.push_back (0);
}

/** JUCE's compressed int: a byte giving how many little-endian bytes follow, then those bytes. */
inline void appendCount (Bytes& b, std::uint32_t n)
{
    std::uint8_t numBytes = 0;

    for (auto v = n; v != 0; v >>= 8)
        ++numBytes;

    b.push_back (numBytes);

    for (std::uint8_t i = 0; i < numBytes; ++i)
        b.push_back ((std::uint8_t) (n >> (8 * i)));
}

/** "JUCEPrivateData" holding `properties` (already encoded, `count` of them) and no children. */
inline Bytes tree (std::uint32_t count, const Bytes& properties)
{
    Bytes t;
    appendString (t, "JUCEPrivateData");
    appendCount (t, count);
    t.insert (t.end(), properties.begin(), properties.end());
    appendCount (t, 0);
    return t;
}

/** The bool property "Bypass", as JUCE writes it. */
inline Bytes bypassProperty (bool bypassed)
{
    Bytes p;
    appendString (p, "Bypass");
    appendCount (p, 1);
    p.push_back (bypassed ? 2 : 3);
    return p;
}

/** The root, holding the bypass on, with a chain of `depth` single children under it, five bytes
    a level. */
inline Bytes nestedTree (int depth)
{
    Bytes t;
    appendString (t, "JUCEPrivateData");
    appendCount (t, 1);
    const auto bypass = bypassProperty (true);
    t.insert (t.end(), bypass.begin(), bypass.end());

    for (int i = 0; i < depth; ++i)
    {
        appendCount (t, 1);
        appendString (t, "c");
        appendCount (t, 0);
    }

    appendCount (t, 0);
    appendCount (t, 0);
    return t;
}

/** `block`, then a trailer holding `privateData` whose size field says `size`. */
inline Bytes behind (Bytes block, const Bytes& privateData, std::uint64_t size)
{
    block.insert (block.end(), 8, 0);
    block.insert (block.end(), privateData.begin(), privateData.end());

    for (int i = 0; i < 8; ++i)
        block.push_back ((std::uint8_t) (size >> (8 * i)));

    const std::string id = "JUCEPrivateData";
    block.insert (block.end(), id.begin(), id.end());
    return block;
}

inline Bytes behind (Bytes block, const Bytes& privateData)
{
    const auto size = privateData.size();
    return behind (std::move (block), privateData, size);
}
} // namespace trailer

} // namespace hostile
