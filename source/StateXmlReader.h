#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace brelvatik
{

/** Reads the XML of a saved state block as JUCE's getXmlFromBinary does, but only from texts that
    JUCE's XML parser handles safely: well-formed UTF-8, no processing instruction but the leading
    declaration, and no "&" that begins anything but a well-formed reference. The parser sees the
    text up to its first zero byte with zero bytes behind it. Anything else gives null. */
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

} // namespace brelvatik
