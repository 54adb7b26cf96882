#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace brelvatik
{

/** The most a restored text may hold. Our own save writes 2 levels, 2 attributes per element and
    9 elements with 4 names; these bounds leave ample room for states written by hand or by other
    tools, and keep JUCE's recursive parser shallow and the parts of JUCE whose cost grows faster
    than the text (its pool of names, its attribute lookups) small. */
struct StateXmlBounds
{
    static constexpr int depth = 64;                 // levels of nested elements, the root being one
    static constexpr int attributesPerElement = 256;
    static constexpr int elements = 65536;           // in all; a CDATA section counts as one
    static constexpr int attributes = 131072;        // in all: two to each of 65536 elements
    static constexpr int names = 4096;               // distinct element and attribute names
};

/** Reads the XML of a saved state block as JUCE's getXmlFromBinary does, but only from a text that
    is a well-formed XML document in UTF-8 (a byte order mark is skipped) within the bounds above,
    and that holds none of the forms JUCE's parser mishandles:
    - a processing instruction in an element's content followed by text or a reference (the parser
      never returns);
    - a character reference of more than 8 hexadecimal or 12 decimal digits (misread);
    - an element or attribute name with a character beyond ASCII (read as a name or refused,
      depending on the C library's locale);
    - a document type declaration with an internal subset or with "<" or ">" in a literal (the
      parser counts angle brackets to find its end, ignores the subset's attribute defaults and
      parses the text of its entities as markup);
    - an encoding other than UTF-8 in the XML declaration (the parser reads UTF-8 whatever it says).
    An attribute given twice is let through, as JUCE reads it. The parser sees the text up to its
    first zero byte with zero bytes behind it. Anything else gives null. The check takes one pass,
    in time linear in the text's size. */
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

} // namespace brelvatik
