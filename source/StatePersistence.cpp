#include "PluginProcessor.h"
#include "StateXmlReader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

// JUCE reads a number's exponent into an int without a bound, so one of ten or more digits
// overflows it and comes out as anything. Such a text is no usable value either.
bool hasOverlongExponent (const juce::String& text)
{
    const std::string t (text.toRawUTF8());

    for (size_t i = 0; i < t.size(); ++i)
    {
        if (t[i] != 'e' && t[i] != 'E')
            continue;

        auto k = i + 1;

        if (k < t.size() && (t[k] == '+' || t[k] == '-'))
            ++k;

        while (k < t.size() && t[k] == '0')
            ++k;

        const auto firstDigit = k;

        while (k < t.size() && t[k] >= '0' && t[k] <= '9')
            ++k;

        if (k - firstDigit > 9)
            return true;
    }

    return false;
}

// True when the store, reading this property as a parameter's 32-bit value, gets a finite number.
bool isFiniteParameterValue (const juce::var& value)
{
    if (value.isString() && hasOverlongExponent (value.toString()))
        return false;

    const auto number = static_cast<double> (value);
    return std::isfinite (number) && std::abs (number) <= static_cast<double> (std::numeric_limits<float>::max());
}

// The store attaches each parameter to the last child of its tree whose "id" is the parameter's ID.
juce::ValueTree findParameterChild (const juce::ValueTree& tree, const juce::String& parameterId)
{
    for (auto i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild (i);

        if (child[idProperty].toString() == parameterId)
            return child;
    }

    return {};
}

// An attribute given twice becomes two properties of the same name: the store reads the first, but
// a save writes the last, so what was restored would not come back. Only the first one stays.
// Equal names share one pooled string, so sorting their addresses finds repeats in n log n steps.
// Setting the properties of a child with repeats again takes steps in proportion to the square of
// their number, which the reader bounds (StateXmlBounds::attributesPerElement).
void keepFirstOfRepeatedProperties (juce::ValueTree& tree)
{
    const auto numProperties = tree.getNumProperties();
    std::vector<juce::Identifier> names;
    std::vector<const char*> addresses;
    names.reserve ((size_t) numProperties);
    addresses.reserve ((size_t) numProperties);

    for (int i = 0; i < numProperties; ++i)
    {
        names.push_back (tree.getPropertyName (i));
        addresses.push_back (names.back().getCharPointer().getAddress());
    }

    std::sort (addresses.begin(), addresses.end());

    if (std::adjacent_find (addresses.begin(), addresses.end()) == addresses.end())
        return;

    std::unordered_set<const char*> seen;
    std::vector<std::pair<juce::Identifier, juce::var>> firsts;

    for (const auto& name : names)
        if (seen.insert (name.getCharPointer().getAddress()).second)
            firsts.emplace_back (name, tree[name]);

    tree.removeAllProperties (nullptr);

    for (const auto& [name, value] : firsts)
        tree.setProperty (name, value, nullptr);
}

// What the next save writes of a restored tree must read back: the tree with a "value" added to
// each child in `valueless`, which the save gives the value its parameter holds. A restore at a
// bound would otherwise be saved past it, and the project would come back without its settings.
class SavedTreeBounds
{
public:
    static bool fit (const juce::ValueTree& tree, const std::vector<juce::ValueTree>& valueless)
    {
        SavedTreeBounds bounds { valueless };
        return bounds.visit (tree, 1) && (int) bounds.names.size() <= brelvatik::StateXmlBounds::names;
    }

private:
    explicit SavedTreeBounds (const std::vector<juce::ValueTree>& v) : valueless (v) {}

    bool addName (const juce::Identifier& name)
    {
        names.insert (name.getCharPointer().getAddress());
        return (int) names.size() <= brelvatik::StateXmlBounds::names;
    }

    bool visit (const juce::ValueTree& node, int depth)
    {
        using Bounds = brelvatik::StateXmlBounds;
        const auto gainsValue = std::find (valueless.begin(), valueless.end(), node) != valueless.end();
        const auto numAttributes = node.getNumProperties() + (gainsValue ? 1 : 0);
        elements += 1;
        attributes += numAttributes;

        if (depth > Bounds::depth || numAttributes > Bounds::attributesPerElement
             || elements > Bounds::elements || attributes > Bounds::attributes)
            return false;

        if (! addName (node.getType()) || (gainsValue && ! addName (valueProperty)))
            return false;

        for (int i = 0; i < node.getNumProperties(); ++i)
            if (! addName (node.getPropertyName (i)))
                return false;

        for (const auto& child : node)
            if (! visit (child, depth + 1))
                return false;

        return true;
    }

    const std::vector<juce::ValueTree>& valueless;
    std::unordered_set<const void*> names;
    long elements = 0, attributes = 0;
};

juce::StringArray parameterIds (const juce::AudioProcessor& processor)
{
    juce::StringArray result;

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            result.add (ranged->paramID);

    return result;
}
} // namespace

void OskevAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();

    // A child restored without "value" gets one from the store only once its parameter changes (the
    // store flushes changed values only); until then a save would leave that parameter out. A value
    // that is no finite number (a host can send NaN) would be saved as "nan", which a restore reads
    // as no value, so the parameter would come back at its default: the save writes what the audio
    // reads instead, and a reload sounds the same.
    for (const auto& id : parameterIds (*this))
    {
        auto child = findParameterChild (state, id);

        if (! child.isValid())
            continue;

        const auto* value = child.getPropertyPointer (valueProperty);

        if (value == nullptr || ! isFiniteParameterValue (*value) || ! std::isfinite (getParameterValue (id, 0.0f)))
            child.setProperty (valueProperty, getAudioValue (id), nullptr);
    }

    // A child that no parameter reads (one restored with an unknown ID) loses such a value.
    for (auto child : state)
        if (const auto* value = child.getPropertyPointer (valueProperty))
            if (! isFiniteParameterValue (*value))
                child.removeProperty (valueProperty, nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void OskevAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = brelvatik::readStateXml (data, sizeInBytes);

    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return;

    for (auto child : tree)
        keepFirstOfRepeatedProperties (child);

    // The store takes a child's "value" as it reads, so "nan" would become the parameter's value and
    // reach the audio thread. A value that is no finite number counts as none: the default applies.
    for (auto child : tree)
        if (parameters.getParameter (child[idProperty].toString()) != nullptr)
            if (const auto* value = child.getPropertyPointer (valueProperty))
                if (! isFiniteParameterValue (*value))
                    child.removeProperty (valueProperty, nullptr);

    // For a parameter the tree has no child for, the store adds one without "value", which resets
    // the parameter to its default. A child carrying the current value keeps it as it was.
    std::vector<juce::ValueTree> valueless;

    for (const auto& id : parameterIds (*this))
    {
        const auto child = findParameterChild (tree, id);

        if (! child.isValid())
            tree.appendChild (juce::ValueTree ("PARAM", { { idProperty, id },
                                                          { valueProperty, getParameterValue (id, 0.0f) } }),
                              nullptr);
        else if (! child.hasProperty (valueProperty))
            valueless.push_back (child);
    }

    if (! SavedTreeBounds::fit (tree, valueless))
        return;

    parameters.replaceState (tree);
}
