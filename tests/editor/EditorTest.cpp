#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <thread>

namespace juce
{
// JUCE's own message pump on Linux (what runDispatchLoop calls). The public
// MessageManager::runDispatchLoopUntil only exists with modal loops switched on, and the
// parameter controls of the generic editor follow their parameters from a timer.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
struct ExpectedRow
{
    const char* id;
    const char* name;
    const char* label;
    float minimum;
    float maximum;
};

// The parameter list in the processor's order: the editor must follow it row for row.
constexpr std::array<ExpectedRow, 8> expectedRows { {
    { "input",  "Input",         " dB", -24.0f,  24.0f },
    { "low",    "Low EQ",        " dB", -18.0f,  18.0f },
    { "mid",    "Mid EQ",        " dB", -18.0f,  18.0f },
    { "high",   "High EQ",       " dB", -18.0f,  18.0f },
    { "drive",  "Field Drive",   " %",    0.0f, 100.0f },
    { "width",  "Spatial Width", " %",    0.0f, 200.0f },
    { "mix",    "Wet Mix",       " %",    0.0f, 100.0f },
    { "output", "Output",        " dB", -24.0f,  12.0f },
} };

/** Runs the message loop until the condition holds or the time is up; answers the condition. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

void pumpFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    pumpUntil ([end] { return juce::Time::getMillisecondCounter() > end; }, milliseconds + 1000);
}

template <typename Type>
void findAll (juce::Component& parent, std::vector<Type*>& found)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* match = dynamic_cast<Type*> (child))
            found.push_back (match);

        findAll (*child, found);
    }
}

template <typename Type>
Type* findFirst (juce::Component& parent)
{
    std::vector<Type*> found;
    findAll (parent, found);
    return found.empty() ? nullptr : found.front();
}

/** What one row of the generic editor shows, read from its components. */
struct Row
{
    juce::String name, label, valueText;
    juce::Slider* slider = nullptr;
};

/** Reads the editor's rows top to bottom. A row is the name label on the left, the control
    (slider plus value box) and the unit label on the right. */
std::vector<Row> readRows (juce::AudioProcessorEditor& editor)
{
    std::vector<Row> rows;
    auto* tree = findFirst<juce::TreeView> (editor);

    if (tree == nullptr)
        return rows;

    for (int i = 0; i < tree->getNumRowsInTree(); ++i)
    {
        Row row;
        auto* itemComponent = tree->getItemComponent (tree->getItemOnRow (i));

        if (itemComponent == nullptr)
        {
            rows.push_back (row);
            continue;
        }

        row.slider = findFirst<juce::Slider> (*itemComponent);

        if (row.slider != nullptr)
        {
            auto* control = row.slider->getParentComponent();

            for (auto* c : control->getChildren())
                if (auto* valueBox = dynamic_cast<juce::Label*> (c))
                    row.valueText = valueBox->getText();

            std::vector<juce::Label*> labels;

            for (auto* c : control->getParentComponent()->getChildren())
                if (auto* l = dynamic_cast<juce::Label*> (c))
                    labels.push_back (l);

            std::sort (labels.begin(), labels.end(),
                       [] (auto* a, auto* b) { return a->getX() < b->getX(); });

            if (labels.size() == 2)
            {
                row.name = labels[0]->getText();
                row.label = labels[1]->getText();
            }
        }

        rows.push_back (row);
    }

    return rows;
}

juce::RangedAudioParameter& parameter (OskevAudioProcessor& p, const char* id)
{
    auto* param = p.parameters.getParameter (id);
    EXPECT_NE (param, nullptr) << id;
    return *param;
}

/** Presses the left mouse button on the slider at a proportion of its length, drags to
    another and lets go, as a user does. */
void dragSlider (juce::Slider& slider, float fromProportion, float toProportion)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto y = (float) slider.getHeight() * 0.5f;
    const auto xAt = [&slider] (float proportion)
    {
        // Clicks land inside the track, the slider's bounds minus the thumb's margins.
        const auto layout = slider.getLookAndFeel().getSliderLayout (slider);
        return (float) layout.sliderBounds.getX() + proportion * (float) layout.sliderBounds.getWidth();
    };

    const juce::Point<float> down { xAt (fromProportion), y }, to { xAt (toProportion), y };
    const auto buttons = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto now = juce::Time::getCurrentTime();

    const auto event = [&] (juce::Point<float> where, bool dragged, juce::ModifierKeys mods)
    {
        return juce::MouseEvent (source, where, mods, juce::MouseInputSource::defaultPressure,
                                 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider, now, down, now, 1, dragged);
    };

    slider.mouseDown (event (down, false, buttons));
    slider.mouseDrag (event (to, true, buttons));
    slider.mouseUp (event (to, true, juce::ModifierKeys()));
}

/** An editor made and recorded the way the VST 3 view does it, deleted the way it does. */
struct OpenEditor
{
    explicit OpenEditor (OskevAudioProcessor& p)
        : processor (p), editor (p.createEditorIfNeeded())
    {
    }

    ~OpenEditor()
    {
        processor.editorBeingDeleted (editor.get());
    }

    OskevAudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

juce::MemoryBlock savedState (OskevAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

TEST (GenericEditor, ShowsOneRowPerParameterInParameterOrderWithNameAndUnit)
{
    OskevAudioProcessor p;
    EXPECT_TRUE (p.hasEditor());

    OpenEditor open (p);
    ASSERT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (open.editor.get()), nullptr);
    EXPECT_EQ (p.getActiveEditor(), open.editor.get());

    const auto rows = readRows (*open.editor);
    ASSERT_EQ (rows.size(), expectedRows.size());

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& expected = expectedRows[i];
        auto& param = parameter (p, expected.id);
        SCOPED_TRACE (expected.id);

        EXPECT_EQ (rows[i].name, juce::String (expected.name));
        EXPECT_EQ (rows[i].label, juce::String (expected.label));
        ASSERT_NE (rows[i].slider, nullptr);
        EXPECT_FLOAT_EQ ((float) rows[i].slider->getValue(), param.getValue());
        EXPECT_EQ (rows[i].valueText, param.getCurrentValueAsText());

        // A row is a parameter, not a group heading.
        auto* tree = findFirst<juce::TreeView> (*open.editor);
        EXPECT_EQ (tree->getItemOnRow ((int) i)->getNumSubItems(), 0);
    }

    // Default texts with one decimal, as the parameters print them.
    EXPECT_EQ (rows[4].valueText, juce::String ("6.0"));
    EXPECT_EQ (rows[5].valueText, juce::String ("100.0"));

    for (const auto& row : rows)
        EXPECT_FALSE (row.name.containsIgnoreCase ("bypass"));
}

TEST (GenericEditor, StartsBetween125And400PixelsHighAndIsResizableWithoutCorner)
{
    OskevAudioProcessor p;
    OpenEditor open (p);
    auto& editor = *open.editor;

    // The height of the list of rows, limited to 125..400; the width of the list plus a
    // vertical scroll bar.
    auto* tree = findFirst<juce::TreeView> (editor);
    ASSERT_NE (tree, nullptr);
    auto* viewport = tree->getViewport();
    EXPECT_EQ (editor.getHeight(), juce::jlimit (125, 400, viewport->getViewedComponent()->getHeight()));
    EXPECT_GE (editor.getHeight(), 125);
    EXPECT_LE (editor.getHeight(), 400);
    EXPECT_EQ (editor.getWidth(), viewport->getViewedComponent()->getWidth()
                                      + viewport->getVerticalScrollBar().getWidth());
    EXPECT_EQ (tree->getBounds(), editor.getLocalBounds());

    EXPECT_TRUE (editor.isResizable());
    EXPECT_EQ (findFirst<juce::ResizableCornerComponent> (editor), nullptr);

    // No size limits of its own: whatever the host asks for is kept.
    editor.setBoundsConstrained ({ 0, 0, 700, 120 });
    EXPECT_EQ (editor.getWidth(), 700);
    EXPECT_EQ (editor.getHeight(), 120);
    EXPECT_EQ (tree->getBounds(), editor.getLocalBounds());
}

TEST (GenericEditor, DrawsNoSplashScreen)
{
    OskevAudioProcessor p;
    OpenEditor open (p);

    EXPECT_EQ (findFirst<juce::JUCESplashScreen> (*open.editor), nullptr);
    pumpFor (100);
    EXPECT_EQ (findFirst<juce::JUCESplashScreen> (*open.editor), nullptr);
}

TEST (GenericEditor, DraggingARowsSliderSetsItsParameter)
{
    OskevAudioProcessor p;
    OpenEditor open (p);
    const auto rows = readRows (*open.editor);
    ASSERT_EQ (rows.size(), expectedRows.size());

    // Each row moves its own parameter, from end to end of the range.
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& expected = expectedRows[i];
        SCOPED_TRACE (expected.id);

        dragSlider (*rows[i].slider, 0.5f, 0.0f);
        EXPECT_FLOAT_EQ (p.getParameterValue (expected.id, -1000.0f), expected.minimum);

        dragSlider (*rows[i].slider, 0.5f, 1.0f);
        EXPECT_FLOAT_EQ (p.getParameterValue (expected.id, -1000.0f), expected.maximum);

        // The row's value box follows at once.
        EXPECT_EQ (readRows (*open.editor)[i].valueText, parameter (p, expected.id).getCurrentValueAsText());
    }
}

TEST (GenericEditor, ValueSetInTheEditorIsWhatTheNextBlockUses)
{
    OskevAudioProcessor p;
    p.prepareToPlay (48000.0, 64);
    OpenEditor open (p);

    juce::AudioBuffer<float> input (2, 64);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            input.setSample (ch, i, 0.25f * std::sin (0.2f * (float) (i + ch)));

    const auto runBlock = [&p, &input]
    {
        juce::AudioBuffer<float> buffer (input);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        return buffer;
    };

    // At the defaults the wet path colours the signal.
    const auto before = runBlock();
    EXPECT_GT (std::abs (before.getSample (0, 10) - input.getSample (0, 10)), 1.0e-3f);

    // "Wet Mix" dragged to its left end: the next block is the untouched input.
    dragSlider (*readRows (*open.editor)[6].slider, 0.9f, 0.0f);
    EXPECT_FLOAT_EQ (p.getParameterValue ("mix", -1.0f), 0.0f);

    const auto after = runBlock();

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (after.getSample (ch, i), input.getSample (ch, i)) << ch << "/" << i;
}

TEST (GenericEditor, RowFollowsAChangeMadeByTheHostWhileOpen)
{
    OskevAudioProcessor p;
    OpenEditor open (p);
    auto& drive = parameter (p, "drive");
    auto& output = parameter (p, "output");

    // Automation arrives on a thread of the host's, not on the message thread.
    std::thread host ([&]
    {
        drive.setValueNotifyingHost (0.425f);
        output.setValueNotifyingHost (0.0f);
    });
    host.join();

    // The rows poll their parameters from a timer: they catch up once the loop has run.
    const auto shows = [&] (size_t row, const char* text)
    {
        return pumpUntil ([&] { return readRows (*open.editor)[row].valueText == text; });
    };

    EXPECT_TRUE (shows (4, "42.5"));
    EXPECT_TRUE (shows (7, "-24.0"));

    const auto rows = readRows (*open.editor);
    EXPECT_FLOAT_EQ ((float) rows[4].slider->getValue(), drive.getValue());
    EXPECT_FLOAT_EQ ((float) rows[7].slider->getValue(), 0.0f);
    EXPECT_EQ (rows[0].valueText, juce::String ("0.0"));
}

TEST (GenericEditor, ClosingLeavesValuesAndStateAndANewEditorShowsThem)
{
    OskevAudioProcessor p;
    parameter (p, "width").setValueNotifyingHost (0.75f);
    const auto stateBefore = savedState (p);

    {
        OpenEditor open (p);
        pumpFor (300);
    }

    EXPECT_EQ (p.getActiveEditor(), nullptr);
    EXPECT_EQ (savedState (p), stateBefore);
    EXPECT_FLOAT_EQ (p.getParameterValue ("width", -1.0f), 150.0f);

    // Changed while no editor is open: the next editor starts from the values as they are.
    parameter (p, "low").setValueNotifyingHost (1.0f);
    parameter (p, "mix").setValueNotifyingHost (0.333f);

    p.prepareToPlay (44100.0, 32);
    EXPECT_TRUE (p.hasEditor());

    OpenEditor reopened (p);
    const auto rows = readRows (*reopened.editor);
    ASSERT_EQ (rows.size(), expectedRows.size());
    EXPECT_EQ (rows[1].valueText, juce::String ("18.0"));
    EXPECT_EQ (rows[5].valueText, juce::String ("150.0"));
    EXPECT_EQ (rows[6].valueText, juce::String ("33.3"));
    EXPECT_EQ (rows[0].valueText, juce::String ("0.0"));

    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_FLOAT_EQ ((float) rows[i].slider->getValue(), parameter (p, expectedRows[i].id).getValue());

    p.releaseResources();
    EXPECT_TRUE (p.hasEditor());
}
