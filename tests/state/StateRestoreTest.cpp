/*
 * Checks how setStateInformation treats hand-made state blocks, from broken headers and malformed
 * XML to well-formed documents in unusual forms. restoreCases builds each block around the XML of
 * the restored values with the support helpers, and pairs it with the values expected afterwards,
 * or with none when the whole block must be ignored. CasesAndTheirOutcomes sets each processor to
 * before, saves once, restores the case's bytes and checks the values. It then saves again and
 * reloads that save into a fresh processor. A second test checks that a restored copy renders the
 * same audio as the one it was saved from.
 */
#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace statetest;

namespace
{
// "mix" is at its default before each restore.
const Values before   { 3.0f, -4.0f, 5.0f, -6.0f, 40.0f, 150.0f, 100.0f, -3.0f };
// Every slot differs from before, so a parameter that a case leaves untouched still reads as its
// before value and can be told apart from a restored one.
const Values restored { -2.0f, 1.5f, -2.5f, 3.5f, 20.0f, 50.0f, 30.0f, 6.0f };

// Returns ids.size() when id is not one of the eight. with() and the children helpers index with
// the result unchecked, so they must only be given known IDs.
size_t indexOf (const std::string& id)
{
    for (size_t i = 0; i < ids.size(); ++i)
        if (id == ids[i])
            return i;

    return ids.size();
}

// Takes v by value and changes one slot of the copy; with (restored, "mix", 55.0f) is restored
// with its 30 replaced by 55.
Values with (Values v, const char* id, float value)
{
    v[indexOf (id)] = value;
    return v;
}

// The string is written between the attribute's quotes without escaping, so it can carry markup:
// "2\" value=\"nan" yields a second value attribute. nullopt drops the value attribute altogether.
std::vector<Child> restoredChildrenWith (const char* id, std::optional<std::string> value)
{
    auto children = childrenFor (restored);
    children[indexOf (id)].value = std::move (value);
    return children;
}

// Erasing at indexOf's position relies on childrenFor listing the children in the order of ids.
std::vector<Child> restoredChildrenWithout (const char* id)
{
    auto children = childrenFor (restored);
    children.erase (children.begin() + (long) indexOf (id));
    return children;
}

// Used here only to shorten a block: cut (good, 8) keeps the eight header bytes and drops the text
// and its zero.
std::vector<unsigned char> cut (std::vector<unsigned char> bytes, size_t size)
{
    bytes.resize (size);
    return bytes;
}

// The same declaration that xmlText writes at the start of its text.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

/** The restored values' document with the given prolog before the root, markup at the start of the
    root's content and an epilogue behind the root. */
std::string documentWith (const std::string& prolog, const std::string& content, const std::string& epilogue = {})
{
    // The text is split just after the opening root tag, so content lands before the first PARAM
    // child. An empty prolog leaves out the declaration and the space that xmlText puts before the
    // root.
    const auto text = xmlText (childrenFor (restored));
    const std::string root = "<PARAMETERS>";
    return prolog + root + content + text.substr (text.find (root) + root.size()) + epilogue;
}

// Only the first occurrence is replaced. from must occur in text, since find would otherwise give
// npos and replace would throw std::out_of_range.
std::string replaced (std::string text, const std::string& from, const std::string& to)
{
    return text.replace (text.find (from), from.size(), to);
}

// One row of the restore table. rootAfterSave is the root tag name that the next save must write,
// which is OTHER for the case whose block uses that name.
struct RestoreCase
{
    RestoreCase (std::string n, std::vector<unsigned char> b, std::optional<Values> e,
                 std::string root = "PARAMETERS", std::optional<int> size = std::nullopt)
        : name (std::move (n)), bytes (std::move (b)), expected (e), rootAfterSave (std::move (root)), sizeInBytes (size) {}

    std::string name;
    std::vector<unsigned char> bytes;
    std::optional<Values> expected;  // none: the block is ignored and every value stays
    std::string rootAfterSave;
    std::optional<int> sizeInBytes;  // the size passed, when not the block's own
};

std::vector<RestoreCase> restoreCases()
{
    // size is the text's byte count without the terminating zero, which is what block writes into
    // the length field by default.
    const auto text = xmlText (childrenFor (restored));
    const auto size = (juce::uint32) text.size();
    const auto good = block (text);

    // Length cases: a length past the block's end still restores, whether or not the zero is
    // there. A length 13 short drops the whole closing tag and one 5 short cuts its name, and both
    // are rejected. A length that ends right at the closing tag restores and leaves out whatever
    // follows, as does a zero byte. Every value that is not a finite 32-bit float, and every
    // exponent too long to read, is expected to reset drive to 6, as is any text that is no
    // number.
    std::vector<RestoreCase> cases {
        { "no bytes", {}, std::nullopt },
        { "eight bytes", cut (good, 8), std::nullopt },
        { "negative size", good, std::nullopt, "PARAMETERS", -1 },
        { "another magic number", block (text, std::nullopt, 0x21324357), std::nullopt },
        { "length zero", block (text, 0u), std::nullopt },
        { "length 0x80000000", block (text, 0x80000000u), std::nullopt },
        { "length 0xffffffff", block (text, 0xffffffffu), std::nullopt },
        { "overstated length", block (text, size + 1000), restored },
        { "overstated length, no terminating zero", cut (block (text, size + 1000), 8 + size), restored },
        { "understated length cutting the XML", block (text, size - 13), std::nullopt },
        { "understated length cutting the closing tag's name", block (text, size - 5), std::nullopt },
        { "understated length leaving out trailing junk", block (text + "<junk", size), restored },
        { "zero byte ends the text", block (text + std::string (1, '\0') + "<junk", size + 6), restored },
        { "text that is not XML", block ("this is not XML"), std::nullopt },
        { "text ending in a broken UTF-8 sequence", block (text + "\xf0"), std::nullopt },
        { "text ending in a character reference cut short",
          block ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS name=\"&#x"), std::nullopt },
        { "processing instruction followed by text inside the root",
          block ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS><?x?>t</PARAMETERS>"), std::nullopt },
        { "reference to an entity of a document type declaration",
          block ("<?xml version=\"1.0\"?> <!DOCTYPE a [<!ENTITY e \"&lt;b&gt;&lt;?x?&gt;t&lt;/b&gt;\">]>"
                 "<PARAMETERS>&e;</PARAMETERS>"), std::nullopt },
        { "zero byte ending a character reference, junk behind it",
          block ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>&#x2" + std::string (1, '\0')
                 + "</PARAMETERS" + std::string (48, '\xff') + ">"), std::nullopt },
        { "unknown entity reference", block (xmlText (restoredChildrenWith ("mix", "5&x;"))), std::nullopt },
        { "unknown entity reference that looks like markup", block ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>"
                                                                 "&<PARAM id=\"mix\" value=\"5\"/>;</PARAMETERS>"), std::nullopt },
        { "ampersand on its own", block (xmlText (restoredChildrenWith ("mix", "5 & 6"))), std::nullopt },
        { "character reference to no character", block (xmlText (restoredChildrenWith ("mix", "5&#0;"))), std::nullopt },
        { "named and character references", block (xmlText (restoredChildrenWith ("mix", "&#x35;&#53;&amp;&quot;&apos;&lt;&gt;"))),
          with (restored, "mix", 55.0f) },
        { "overlong UTF-8 form in a name", block (xmlText (childrenFor (restored), "PARAMETERS\xc1\x89")), std::nullopt },
        { "UTF-8 surrogate in a value", block (xmlText (restoredChildrenWith ("mix", "5\xed\xa0\x80"))), std::nullopt },
        { "text with a stray UTF-8 continuation byte", block (xmlText (restoredChildrenWith ("mix", "\x80"))), std::nullopt },
        { "empty text", block ("", 1u), std::nullopt },
        { "XML declaration only", block ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> "), std::nullopt },
        { "UTF-8 beyond ASCII in a value", block (xmlText (restoredChildrenWith ("mix", "5\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5"))),
          with (restored, "mix", 5.0f) },
        { "another root name", block (xmlText (childrenFor (restored), "OTHER")), restored, "OTHER" },
        { "missing child keeps the value", block (xmlText (restoredChildrenWithout ("mid"))),
          with (restored, "mid", before[indexOf ("mid")]) },
        { "child without value takes the default", block (xmlText (restoredChildrenWith ("high", std::nullopt))),
          with (restored, "high", 0.0f) },
        { "child without value, parameter already at its default", block (xmlText (restoredChildrenWith ("mix", std::nullopt))),
          with (restored, "mix", 100.0f) },
        { "value given twice: the first counts", block (xmlText (restoredChildrenWith ("low", "2\" value=\"nan"))),
          with (restored, "low", 2.0f) },
        { "value above the range is clamped", block (xmlText (restoredChildrenWith ("width", "1000"))),
          with (restored, "width", 200.0f) },
        { "value below the range is clamped", block (xmlText (restoredChildrenWith ("output", "-1000"))),
          with (restored, "output", -24.0f) },
        { "value that is no number reads as 0", block (xmlText (restoredChildrenWith ("width", "abc"))),
          with (restored, "width", 0.0f) },

        // Well-formed documents in forms our own save does not write.
        { "comments holding & and <? before the root and in it",
          block (documentWith (declaration + " <!-- a & b <?x?> --> ", "<!-- & <?y?> -->")), restored },
        { "CDATA section holding & and markup",
          block (documentWith (declaration, "<![CDATA[a & b <PARAM id=\"mix\" value=\"1\"/> <?x?>]]>")), restored },
        { "processing instructions before and behind the root",
          block (documentWith (declaration + "<?style a & b?>\n", "", "<?after?>")), restored },
        { "processing instruction and white space before an element",
          block (documentWith (declaration, "<?x y?> \n<PARAM id=\"other\"/>")), restored },
        { "document type with a name", block (documentWith (declaration + "<!DOCTYPE PARAMETERS>", "")), restored },
        { "document type with a public ID",
          block (documentWith (declaration + "<!DOCTYPE PARAMETERS PUBLIC \"-//x//y\" 'p.dtd'>", "")), restored },
        { "no XML declaration", block (documentWith ("", "")), restored },
        { "declaration in single quotes, standalone",
          block (documentWith ("<?xml version='1.0' encoding='utf-8' standalone='yes' ?>", "")), restored },
        { "byte order mark", block (documentWith ("\xef\xbb\xbf" + declaration, "")), restored },
        { "comments and white space behind the root", block (documentWith (declaration, "", " <!-- end -->\r\n")), restored },
        { "end tag with white space before its '>'",
          block (replaced (documentWith (declaration, ""), "</PARAMETERS>", "</PARAMETERS \n>")), restored },
        { "character references with leading zeros",
          block (xmlText (restoredChildrenWith ("mix", "&#x00000035;&#000000000053;"))), with (restored, "mix", 55.0f) },

        // Forms JUCE's parser mishandles.
        { "processing instruction, comment and white space, then text",
          block (documentWith (declaration, "<?x?><!-- c --> t")), std::nullopt },
        { "processing instruction followed by a reference", block (documentWith (declaration, "<?x?>&amp;")), std::nullopt },
        { "hexadecimal reference of nine digits", block (xmlText (restoredChildrenWith ("mix", "&#x000000035;"))), std::nullopt },
        { "decimal reference of thirteen digits", block (xmlText (restoredChildrenWith ("mix", "&#0000000000053;"))), std::nullopt },
        { "element name beyond ASCII", block (xmlText (childrenFor (restored), "PARAM\xc3\x89TERS")), std::nullopt },
        { "document type with an internal subset",
          block (documentWith (declaration + "<!DOCTYPE PARAMETERS [<!ATTLIST PARAM value CDATA \"1\">]>", "")), std::nullopt },
        { "document type whose system literal holds '>'",
          block (documentWith (declaration + "<!DOCTYPE PARAMETERS SYSTEM \"a>b\">", "")), std::nullopt },
        { "declared encoding other than UTF-8",
          block (documentWith ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "")), std::nullopt },

        // Texts that are not well-formed XML, though JUCE's parser reads them.
        { "reference with a capital X", block (xmlText (restoredChildrenWith ("mix", "&#X35;"))), std::nullopt },
        { "named reference in capitals", block (xmlText (restoredChildrenWith ("mix", "5&AMP;"))), std::nullopt },
        { "reference to a control character", block (xmlText (restoredChildrenWith ("mix", "5&#1;"))), std::nullopt },
        { "control character in a value", block (xmlText (restoredChildrenWith ("mix", "5\x01"))), std::nullopt },
        { "U+FFFE in a value", block (xmlText (restoredChildrenWith ("mix", "5\xef\xbf\xbe"))), std::nullopt },
        { "'<' in a value", block (xmlText (restoredChildrenWith ("mix", "<5"))), std::nullopt },
        { "attributes with no space between them",
          block (replaced (xmlText (childrenFor (restored)), "\" value=", "\"value=")), std::nullopt },
        { "comment inside a tag", block (replaced (xmlText (childrenFor (restored)), "<PARAM ", "<PARAM <!-- c --> ")), std::nullopt },
        { "declaration behind white space", block (documentWith (" " + declaration, "")), std::nullopt },
        { "end tag that does not match", block (replaced (documentWith (declaration, ""), "</PARAMETERS>", "</PARAMETERZ>")),
          std::nullopt },
        { "second root element", block (documentWith (declaration, "", "<PARAMETERS/>")), std::nullopt },
        { "text behind the root", block (documentWith (declaration, "", "x")), std::nullopt },
        { "']]>' in text", block (documentWith (declaration, "a]]>b")), std::nullopt },
        { "'--' in a comment", block (documentWith (declaration, "<!-- a -- b -->")), std::nullopt },
        { "comment not closed", block (documentWith (declaration, "<!-- a ->")), std::nullopt },
        { "processing instruction named xml in content", block (documentWith (declaration, "<?xml x?>")), std::nullopt },
    };

    // A value that is no finite number, even only as a 32-bit float, counts as no value at all; so
    // does one whose exponent is too long to read.
    for (const auto* nonFinite : { "nan", "-nan", "inf", "-inf", "1e999", "1e39", "-1e39", "2e2222222222", "2e-0004294967297" })
        cases.push_back ({ std::string ("value ") + nonFinite + " takes the default",
                           block (xmlText (restoredChildrenWith ("drive", nonFinite))),
                           with (restored, "drive", 6.0f) });

    // Cases run in this order, each on its own processor, so no case's outcome depends on
    // another's.
    return cases;
}

// Compares within 1e-4 rather than exactly, tagging each failure with the case name and the
// parameter ID.
void expectValues (const Values& actual, const Values& expected, const std::string& context)
{
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-4f) << context << ": " << ids[i];
}
} // namespace

// Each case starts from a processor whose values differ from the block's (and, but for "mix", from
// the defaults) and whose tree has been flushed, as the store's timer does in a host.
TEST (StateRestore, CasesAndTheirOutcomes)
{
    for (const auto& c : restoreCases())
    {
        SCOPED_TRACE (c.name);

        // A new processor per case, so no restore can leak into the next case.
        OskevAudioProcessor p;
        setValues (p, before);
        // The returned block is thrown away; the call only puts the processor in its saved-once
        // state before the restore.
        save (p);

        // An empty case passes a null pointer rather than the data of an empty vector, and the
        // "negative size" case passes -1 with the full block.
        p.setStateInformation (c.bytes.empty() ? nullptr : c.bytes.data(),
                               c.sizeInBytes.value_or ((int) c.bytes.size()));

        const auto now = values (p);
        // A case with no expected values must leave all eight at before, so a rejected block
        // cannot be partly applied.
        expectValues (now, c.expected.value_or (before), c.name);

        // Holds for every case, including those whose value text was nan, inf or out of float
        // range.
        for (auto v : now)
            EXPECT_TRUE (std::isfinite (v));

        // The next save writes the restored tree, with every parameter's current value in it...
        const auto saved = save (p);
        // Parsed with JUCE's own binary reader, so whatever was restored, the next save must still
        // carry the header, the length and well-formed XML.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        // The root name comes from the restored tree, so a block with root OTHER saves as OTHER.
        EXPECT_EQ (xml->getTagName(), juce::String (c.rootAfterSave));

        for (size_t i = 0; i < ids.size(); ++i)
        {
            const auto* child = xml->getChildByAttribute ("id", ids[i]);
            ASSERT_NE (child, nullptr) << ids[i];
            // Every parameter needs a child with a value even when the restored block lacked that
            // child or its value, or held children for IDs that no parameter has.
            ASSERT_TRUE (child->hasAttribute ("value")) << ids[i];
            // Exact equality: the saved text must read back as the very float each parameter holds
            // now.
            EXPECT_EQ ((float) child->getDoubleAttribute ("value"), now[i]) << ids[i];
        }

        // ...so a project saved again and reloaded comes back as it was.
        OskevAudioProcessor reloaded;
        restore (reloaded, saved);
        // Exact equality again, so a second save and reload changes nothing.
        EXPECT_EQ (values (reloaded), now);
    }
}

// Checks that restored values reach the audio of the first block after the restore, and not only
// the parameter readings.
TEST (StateRestore, SavedValuesComeBackAndTheNextBlockUsesThem)
{
    constexpr int numSamples = 512;

    const auto render = [] (OskevAudioProcessor& p)
    {
        // A buffer of its own for each call, filled with the same signal each time, so outputs
        // from different processors can be compared sample by sample.
        juce::AudioBuffer<float> buffer (2, numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            buffer.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
            buffer.setSample (1, i, 0.3f * std::sin (0.11f * (float) i));
        }

        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        return buffer;
    };

    // Exact sample equality; any difference counts.
    const auto same = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                if (a.getSample (ch, i) != b.getSample (ch, i))
                    return false;

        return true;
    };

    OskevAudioProcessor original;
    original.prepareToPlay (48000.0, numSamples);
    setValues (original, restored);
    const auto expected = render (original);

    OskevAudioProcessor atDefaults;
    atDefaults.prepareToPlay (48000.0, numSamples);
    // Without this guard, a restore that did nothing could still pass the check at the end,
    // because the defaults would render the expected audio.
    ASSERT_FALSE (same (render (atDefaults), expected));

    OskevAudioProcessor copy;
    copy.prepareToPlay (48000.0, numSamples);
    // The copy is prepared but not rendered before the restore, so its first block is the one
    // compared.
    restore (copy, save (original));

    EXPECT_EQ (values (copy), values (original));
    expectValues (values (copy), restored, "restored");
    EXPECT_TRUE (same (render (copy), expected));
}
