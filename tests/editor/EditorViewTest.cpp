// The editor as a Linux host shows it: the controller's view, embedded in an X11 window of the
// host's, running on the host's event loop, resized by the host, closed and opened again. The
// process has no JUCE in it; it loads the built bundle.

#include "BundleFixture.h"
#include "Vst3Host.h"
#include "X11HostWindow.h"

#include <pluginterfaces/gui/iplugview.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <set>

using namespace Steinberg;
using namespace std::chrono_literals;

namespace Steinberg
{
// For comparing and printing sizes in expectations (found by argument-dependent look-up).
static bool operator== (const ViewRect& a, const ViewRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

static std::ostream& operator<< (std::ostream& os, const ViewRect& r)
{
    return os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}
} // namespace Steinberg

namespace
{
constexpr int rowHeight = 40;          // the generic editor's row height
constexpr int numRows = 8;
constexpr int wetMixRow = 6, driveRow = 4, outputRow = 7;

class EditorView : public vst3host::PluginTest
{
protected:
    void SetUp() override
    {
        vst3host::PluginTest::SetUp();
        ASSERT_FALSE (HasFatalFailure());

        window = owned (new vst3host::X11HostWindow (640, 480));
        ASSERT_TRUE (window->isOpen()) << "no X display: run under xvfb-run";
    }

    void TearDown() override
    {
        if (view != nullptr)
            close();
    }

    /** Creates the view and embeds it in the host's window, as a host opens a plug-in's editor. */
    void open()
    {
        view = owned (plugin->controller().createView (Vst::ViewType::kEditor));
        ASSERT_NE (view, nullptr);
        ASSERT_EQ (view->setFrame (window.get()), kResultTrue);
        ASSERT_EQ (view->attached (window->parentHandle(), kPlatformTypeX11EmbedWindowID), kResultTrue);
        window->pump (200ms);
    }

    /** Pumps the host's loop until the condition holds; false if it did not within the time. */
    bool pumpUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;

        while (! condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;

            window->pump (20ms);
        }

        return true;
    }

    /** The window's picture once the editor has finished drawing (two captures 100 ms apart agree). */
    vst3host::Screenshot settledPicture()
    {
        auto last = window->capture();

        pumpUntil ([&]
        {
            window->pump (100ms);
            auto next = window->capture();
            const auto same = next.rgb == last.rgb;
            last = std::move (next);
            return same;
        });

        return last;
    }

    void close()
    {
        EXPECT_EQ (view->removed(), kResultOk);
        view->setFrame (nullptr);
        view = nullptr;
    }

    ViewRect viewSize()
    {
        ViewRect r {};
        EXPECT_EQ (view->getSize (&r), kResultTrue);
        return r;
    }

    Vst::ParamID parameterId (const std::string& title)
    {
        auto& controller = plugin->controller();

        for (int32 i = 0; i < controller.getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};

            if (controller.getParameterInfo (i, info) == kResultOk && vst3host::toAscii (info.title) == title)
                return info.id;
        }

        ADD_FAILURE() << "no parameter " << title;
        return 0;
    }

    /** The rows whose pixels differ between two pictures of the same editor. */
    static std::set<int> changedRows (const vst3host::Screenshot& a, const vst3host::Screenshot& b)
    {
        std::set<int> rows;

        for (int y = 0; y < std::min (a.height, numRows * rowHeight); ++y)
            for (int x = 0; x < a.width; ++x)
                if (a.pixel (x, y) != b.pixel (x, y))
                    rows.insert (y / rowHeight);

        return rows;
    }

    IPtr<vst3host::X11HostWindow> window;
    IPtr<IPlugView> view;
};
} // namespace

TEST_F (EditorView, IsOfferedForX11AndOnlyOneAtATime)
{
    auto& controller = plugin->controller();
    EXPECT_EQ (controller.createView ("parameters"), nullptr);
    EXPECT_EQ (controller.createView (nullptr), nullptr);

    view = owned (controller.createView (Vst::ViewType::kEditor));
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeHWND), kResultFalse);
    EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeNSView), kResultFalse);
    EXPECT_EQ (view->attached (nullptr, kPlatformTypeX11EmbedWindowID), kResultFalse);

    // The processor has its editor while this view lives: no second one.
    EXPECT_EQ (controller.createView (Vst::ViewType::kEditor), nullptr);

    view = nullptr;
    auto second = owned (controller.createView (Vst::ViewType::kEditor));
    EXPECT_NE (second, nullptr);
}

TEST_F (EditorView, OpensInTheHostsWindowResizesAndOpensAgain)
{
    view = owned (plugin->controller().createView (Vst::ViewType::kEditor));
    ASSERT_NE (view, nullptr);

    // The size the host makes its window before attaching.
    const auto initial = viewSize();
    EXPECT_EQ (initial.left, 0);
    EXPECT_EQ (initial.top, 0);
    EXPECT_GE (initial.getHeight(), 125);
    EXPECT_LE (initial.getHeight(), 400);
    EXPECT_GT (initial.getWidth(), 0);

    ASSERT_EQ (view->setFrame (window.get()), kResultTrue);
    ASSERT_EQ (view->attached (window->parentHandle(), kPlatformTypeX11EmbedWindowID), kResultTrue);

    // The plug-in runs its messages and X events on the host's loop, not a thread of its own,
    // and asked the host for its size.
    EXPECT_GT (window->registeredDescriptorCount(), 0u);
    EXPECT_GE (window->resizeRequests(), 1);
    EXPECT_EQ (window->lastRequestedSize(), initial);

    window->pump (200ms);
    EXPECT_EQ (window->size(), initial);

    const auto children = window->childWindows();
    ASSERT_EQ (children.size(), 1u);
    EXPECT_EQ (children[0], initial);

    const auto shot = settledPicture();
    ASSERT_EQ (shot.width, initial.getWidth());
    ASSERT_EQ (shot.height, initial.getHeight());
    std::set<std::uint32_t> colours;

    for (int y = 0; y < shot.height; y += 2)
        for (int x = 0; x < shot.width; x += 2)
            colours.insert (shot.pixel (x, y));

    EXPECT_GT (colours.size(), 20u) << "the window shows no drawn editor";
    EXPECT_TRUE (shot.writePng (BRELVATIK_EDITOR_SCREENSHOT)) << BRELVATIK_EDITOR_SCREENSHOT;

    // Resizable by the host, with no limits of its own; the host's new size is taken.
    EXPECT_EQ (view->canResize(), kResultTrue);
    ViewRect proposal { 0, 0, 600, 200 };
    EXPECT_EQ (view->checkSizeConstraint (&proposal), kResultTrue);
    EXPECT_EQ (proposal, (ViewRect { 0, 0, 600, 200 }));

    ViewRect larger { 0, 0, 600, 500 };
    window->resizeWindow (600, 500);
    EXPECT_EQ (view->onSize (&larger), kResultTrue);
    EXPECT_EQ (viewSize(), larger);
    EXPECT_TRUE (pumpUntil ([&]
    {
        const auto c = window->childWindows();
        return c.size() == 1 && c[0] == larger;
    }));

    // Closed: the plug-in's window and its hold on the host's loop are gone.
    EXPECT_EQ (view->removed(), kResultOk);
    EXPECT_EQ (window->registeredDescriptorCount(), 0u);
    EXPECT_TRUE (window->childWindows().empty());

    // The same view attached anew makes a new editor, at the initial size again.
    window->resizeWindow (640, 480);
    ASSERT_EQ (view->attached (window->parentHandle(), kPlatformTypeX11EmbedWindowID), kResultTrue);
    window->pump (200ms);
    EXPECT_EQ (viewSize(), initial);
    EXPECT_EQ (window->size(), initial);
    EXPECT_EQ (window->childWindows().size(), 1u);
    EXPECT_EQ (view->removed(), kResultOk);
    view->setFrame (nullptr);
    view = nullptr;

    // Released and opened again: a new view, a new editor, in the same window.
    window->resizeWindow (640, 480);
    open();
    EXPECT_EQ (viewSize(), initial);
    EXPECT_EQ (window->size(), initial);
    EXPECT_EQ (window->childWindows().size(), 1u);
    EXPECT_GT (window->registeredDescriptorCount(), 0u);
    EXPECT_EQ (view->canResize(), kResultTrue);
}

TEST_F (EditorView, DraggingASliderInTheWindowEditsItsParameterForTheNextBlock)
{
    ASSERT_EQ (plugin->setupProcessing (48000.0, 256), kResultOk);
    ASSERT_EQ (plugin->activate(), kResultOk);
    open();

    const auto mix = parameterId ("Wet Mix");
    const auto size = viewSize();
    const int y = wetMixRow * rowHeight + rowHeight / 2;

    // A drag that starts on the slider and leaves the window on the left: the slider's minimum.
    plugin->handler().clear();
    window->pressAt (size.getWidth() / 2, y);
    window->pump (50ms);
    window->moveTo (size.getWidth() / 4, y);
    window->pump (50ms);
    window->moveTo (0, y);
    window->pump (50ms);
    window->releaseAt (0, y);

    using Call = vst3host::ComponentHandler::Call;
    EXPECT_TRUE (pumpUntil ([&]
    {
        const auto r = plugin->handler().records();
        return ! r.empty() && r.back().call == Call::endEdit;
    }));

    const auto records = plugin->handler().records();
    ASSERT_FALSE (records.empty());
    EXPECT_EQ (records.front().call, Call::beginEdit);
    EXPECT_EQ (records.front().id, mix);
    EXPECT_EQ (records.back().call, Call::endEdit);
    EXPECT_EQ (records.back().id, mix);

    const vst3host::ComponentHandler::Record* lastEdit = nullptr;

    for (const auto& r : records)
    {
        EXPECT_EQ (r.id, mix);

        if (r.call == Call::performEdit)
            lastEdit = &r;
    }

    ASSERT_NE (lastEdit, nullptr);
    EXPECT_EQ (lastEdit->value, 0.0);
    EXPECT_EQ (plugin->controller().getParamNormalized (mix), 0.0);

    // The next block, with no changes from the host, is dry: the processor has the new value.
    std::vector<float> left (256), right (256);

    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.3f * std::sin (0.05f * static_cast<float> (i));
        right[i] = -0.5f * left[i];
    }

    const auto dryLeft = left, dryRight = right;
    ASSERT_EQ (plugin->processStereo (left, right), kResultOk);
    EXPECT_EQ (left, dryLeft);
    EXPECT_EQ (right, dryRight);
}

TEST_F (EditorView, RowsRedrawWhenTheHostAutomatesTheirParameters)
{
    ASSERT_EQ (plugin->setupProcessing (48000.0, 64), kResultOk);
    ASSERT_EQ (plugin->activate(), kResultOk);
    open();

    // Nothing moves by itself.
    const auto before = settledPicture();
    window->pump (300ms);
    EXPECT_TRUE (changedRows (before, window->capture()).empty());

    const auto rowsChangedTo = [&] (const std::set<int>& expected)
    {
        return pumpUntil ([&] { return changedRows (before, window->capture()) == expected; });
    };

    // Automation in a block (audio thread) for "Field Drive"...
    vst3host::ParameterChanges changes;
    changes.add (parameterId ("Field Drive"), 0, 0.9);
    std::vector<float> left (64, 0.1f), right (64, 0.1f);
    ASSERT_EQ (plugin->processStereo (left, right, &changes), kResultOk);
    EXPECT_TRUE (rowsChangedTo ({ driveRow }));

    // ...and from the host's editing thread for "Output".
    const auto output = parameterId ("Output");
    ASSERT_EQ (plugin->controller().setParamNormalized (output, 0.0), kResultOk);
    EXPECT_TRUE (rowsChangedTo ({ driveRow, outputRow }));

    // Settled: the two rows changed and no other.
    window->pump (300ms);
    EXPECT_EQ (changedRows (before, window->capture()), (std::set<int> { driveRow, outputRow }));
}
