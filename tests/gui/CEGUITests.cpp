/*
 * Exercises the Gui wrapper over CEGUI through its free functions and, in places, the cegui_*
 * calls beneath them. The areas covered are UTF-8 text crossing the boundary, window lookup by
 * full path, redraw requests, event subscriptions and when their handlers are released, mouse, key
 * and character injection, multi-column and plain lists, fonts and cursors, and the lifetime of
 * the GUI system. Most cases use the HeadlessGui fixture, which runs a system without a display;
 * the plain TEST cases start a HeadlessGuiSystem themselves or run with none. Handlers share a
 * Counts record, so a case can read how often they ran and, through ReleaseMark, when the library
 * dropped its last copy of them.
 */
#include "gui/CEGUI.hpp"
#include "support/GuiFixture.hpp"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Gui;

namespace {

// How often a handler ran and how often the library released it.
struct Counts {
    // Incremented by the handler on each dispatch.
    int calls = 0;
    // Incremented by ReleaseMark's destructor.
    int releases = 0;
};

// Counts a release when the last copy of the handler it sits in goes.
class ReleaseMark {
public:
    explicit ReleaseMark(std::shared_ptr<Counts> counts) : m_counts(std::move(counts)) {}
    // Copying is deleted, so each mark exists once. Handlers hold it through a shared_ptr, and the
    // release is counted only when the last handler copy drops that pointer.
    ReleaseMark(ReleaseMark const&) = delete;
    ReleaseMark& operator=(ReleaseMark const&) = delete;
    ~ReleaseMark() { ++m_counts->releases; }

private:
    std::shared_ptr<Counts> m_counts;
};

GuiEventHandler countingHandler(std::shared_ptr<Counts> const& counts) {
    // All copies of the returned handler share this one mark, so copies the wrapper or the library
    // makes do not count as releases.
    auto mark = std::make_shared<ReleaseMark>(counts);
    // The handler returns true on every call, marking the event as handled.
    return [counts, mark](void const*) {
        ++counts->calls;
        return true;
    };
}

// A sheet over the whole display holding one button at a known place: (100, 100), 200 x 50.
GuiWindow sheetWithButton(std::string_view buttonName) {
    GuiWindow const sheet = createWindow("DefaultWindow", "Sheet");
    setProperty(sheet, "Area", "{{0,0},{0,0},{1,0},{1,0}}");
    GuiWindow const button = createWindow("OgreTray/Button", buttonName);
    // The button is the sheet's only child, so a click at its centre (200, 125) hits it, while one
    // at (700, 500) lands on the bare sheet.
    windowSetPosition(absoluteUVector2(100, 100), button);
    windowSetSize(absoluteUVector2(200, 50), button);
    addChildWindow(sheet, button);
    setGuiSheet(sheet);
    return button;
}

void clickAt(int x, int y, MouseButton button = MouseButton::LeftButton) {
    // The pointer is moved first so the press and release both land on the window under it, and
    // that pair raises the Clicked event there.
    injectMousePosition(x, y);
    injectMouseButton(button, true);
    injectMouseButton(button, false);
}

// Spreads a window (and its parent chain, root first) over the whole display and raises it,
// so that a click in the middle reaches it whatever the look's frames and margins are.
void spreadOverDisplay(std::initializer_list<std::string_view> chain) {
    // Names come root first, so each parent already spans the display before its child is spread
    // inside it.
    for (std::string_view const name : chain) {
        GuiWindow const window = getWindow(name);
        setProperty(window, "Area", "{{0,0},{0,0},{1,0},{1,0}}");
        setProperty(window, "AlwaysOnTop", "true");
    }
}

} // namespace

// ---- Text at the boundary ----------------------------------------------------------------

TEST(GuiText, TextToTheGuiKeepsValidUtf8AndLeavesOutTheRest) {
    struct Row {
        char const* name;
        std::string text;
        std::string sent;
    };
    // Each row's name tells which malformed form its input holds. That whole sequence is left out
    // and the rest passes through, so valid multi-byte and astral characters are kept.
    Row const rows[] = {
        {"empty", "", ""},
        {"ascii", "Play", "Play"},
        {"accents", "Zo\u00eb M\u00fcller", "Zo\u00eb M\u00fcller"},
        {"astral", "ball \U0001F3D0", "ball \U0001F3D0"},
        {"stray byte",
         "a\xFF"
         "b",
         "ab"},
        {"cut sequence", "x\xE2\x82", "x"},
        {"encoded surrogate", "<\xED\xA0\x80>", "<>"},
        {"overlong slash", "\xC0\xAF", ""},
        {"past U+10FFFF", "\xF4\x90\x80\x80!", "!"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(encodeForGui(row.text), row.sent);
    }
}

TEST(GuiText, TextFromTheGuiReadsMalformedBytesAsReplacementCharacters) {
    std::string const fffd = "\uFFFD";
    struct Row {
        char const* name;
        std::string bytes;
        std::string text;
    };
    // Each malformed unit becomes one U+FFFD: a sequence cut at the end gives one, while the
    // encoded surrogate gives one per byte, three in all.
    Row const rows[] = {
        {"empty", "", ""},
        {"valid", "Gr\u00fc\u00dfe \u65e5\u672c", "Gr\u00fc\u00dfe \u65e5\u672c"},
        {"stray continuation", "a\x80z", "a" + fffd + "z"},
        {"truncated at end", "ok\xE6\x97", "ok" + fffd},
        {"bad lead between good", "\u00e9\xFE\u00e9", "\u00e9" + fffd + "\u00e9"},
        {"two bad bytes", "\xC1\xC1", fffd + fffd},
        {"surrogate", "\xED\xB0\x80", fffd + fffd + fffd},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decodeFromGui(row.bytes), row.text);
    }
}

TEST_F(HeadlessGui, TextsRoundTripThroughWindowTextsAndProperties) {
    GuiWindow const label = createWindow("OgreTray/Label", "Label");
    char const* const texts[] = {"",
                                 "Game Over!",
                                 "Your score: 1250",
                                 "J\u00fcrgen \u00c5str\u00f6m",
                                 "\u540d\u524d",
                                 "\u263A \U0001F600",
                                 "line one\nline two"};
    // Each text is set both through the text setter and through the Text property, and must read
    // back byte for byte, including the empty one, non-Latin and astral ones, and one with a
    // newline.
    for (char const* const text : texts) {
        SCOPED_TRACE(text);
        windowSetText(label, text);
        EXPECT_EQ(windowGetText(label), text);
        setProperty(label, "Text", text);
        EXPECT_EQ(getProperty(label, "Text"), std::optional<std::string>(text));
    }
}

TEST_F(HeadlessGui, TextThatIsNotUtf8ArrivesWithoutTheBadBytes) {
    GuiWindow const label = createWindow("OgreTray/Label", "Label");
    // The stray byte and the sequence cut at the end are dropped on the way in, so only the valid
    // characters read back.
    windowSetText(label, "Sc\xFFore \u00e9\xC3");
    EXPECT_EQ(windowGetText(label), "Score \u00e9");
}

TEST(GuiStringObjects, ACopyNeverWritesPastTheCapacityNorATerminator) {
    // No fixture here: the case starts its own system before calling the raw string functions.
    HeadlessGuiSystem const system(800, 600);
    GuiWindow const label = createWindow("DefaultWindow", "Label");
    windowSetText(label, "Hello");
    cegui_string* const text = cegui_window_get_text(label);
    // The length is 5 for the five bytes of the ASCII text.
    ASSERT_EQ(cegui_string_len(text), 5);
    struct Row {
        int capacity;
        int copied;
        std::string buffer;
    };
    // cegui_string_copy copies at most capacity bytes and returns how many it copied; zero or a
    // negative capacity copies nothing. It writes no terminator: with capacity 8 the sixth byte is
    // still '#'.
    Row const rows[] = {
        {0, 0, "########"}, {-3, 0, "########"}, {3, 3, "Hel#####"},
        {5, 5, "Hello###"}, {8, 5, "Hello###"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.capacity);
        std::string buffer(8, '#');
        EXPECT_EQ(cegui_string_copy(text, buffer.data(), row.capacity), row.copied);
        EXPECT_EQ(buffer, row.buffer);
    }
}

TEST_F(HeadlessGui, AnEmptyTextReadsAsEmpty) {
    GuiWindow const label = createWindow("OgreTray/Label", "Label");
    EXPECT_EQ(windowGetText(label), "");
    // A null string reads as empty.
    EXPECT_EQ(peekCeguiString(nullptr), "");
}

// ---- Windows -----------------------------------------------------------------------------

TEST_F(HeadlessGui, LookUpsOfWhatIsNotThereGiveNothing) {
    // Missing windows, sheets and properties give null or nullopt, and destroying a missing window
    // reports false.
    EXPECT_EQ(getWindow("MainMenu/Nowhere"), nullptr);
    EXPECT_EQ(getGuiSheet(), std::nullopt);
    GuiWindow const label = createWindow("OgreTray/Label", "Label");
    EXPECT_EQ(getProperty(label, "NoSuchProperty"), std::nullopt);
    EXPECT_FALSE(destroyWindow("NoSuchWindow"));
}

TEST_F(HeadlessGui, WindowsAreFoundByTheirFullNameWhereverTheyHang) {
    GuiWindow const root = loadWindowLayout("gamescreen.layout");
    ASSERT_NE(root, nullptr);
    // Windows are found by their full path from the layout root, so a child two levels down needs
    // no tree walk, and the root is found under its own name.
    GuiWindow const name = getWindow("GameWindow/EndGameWindow/Name");
    ASSERT_NE(name, nullptr);
    windowSetText(name, "Ada");
    EXPECT_EQ(windowGetText(getWindow("GameWindow/EndGameWindow/Name")), "Ada");
    EXPECT_EQ(getWindow("GameWindow"), root);
}

TEST_F(HeadlessGui, TheSheetIsWhatWasLastSet) {
    GuiWindow const menu = loadWindowLayout("mainmenu.layout");
    GuiWindow const game = loadWindowLayout("gamescreen.layout");
    // setGuiSheet returns the sheet it replaced, null the first time.
    EXPECT_EQ(setGuiSheet(menu), nullptr);
    EXPECT_EQ(getGuiSheet(), std::optional<GuiWindow>(menu));
    EXPECT_EQ(setGuiSheet(game), menu);
    EXPECT_EQ(getGuiSheet(), std::optional<GuiWindow>(game));
}

TEST_F(HeadlessGui, AChildWindowCanBeAttachedDetachedAndDestroyedByName) {
    GuiWindow const menu = loadWindowLayout("mainmenu.layout");
    setGuiSheet(menu);
    GuiWindow const scores = loadWindowLayout("scores.layout");
    addChildWindow(menu, scores);
    EXPECT_EQ(getWindow("ScoreWindow"), scores);
    removeChildWindow(menu, scores);
    // Destroying by name takes the children with it, and both lookups fail at once, even before a
    // render.
    EXPECT_TRUE(destroyWindow("ScoreWindow"));
    EXPECT_EQ(getWindow("ScoreWindow"), nullptr);
    EXPECT_EQ(getWindow("ScoreWindow/Close"), nullptr);
    // Opening it again works, as the menu does on every Scores click.
    EXPECT_NE(loadWindowLayout("scores.layout"), nullptr);
    EXPECT_NE(getWindow("ScoreWindow/Close"), nullptr);
}

// The end window and the pause keep their last frame while nothing asks for a redraw, so every
// change made to a window through the interface must ask, whether or not CEGUI counts it.
TEST_F(HeadlessGui, EveryChangeToAWindowAsksForARedraw) {
    GuiWindow const sheet = loadWindowLayout("gamescreen.layout");
    setGuiSheet(sheet);
    GuiWindow const label = getWindow("GameWindow/EndGameWindow/PlayerScore");
    GuiWindow const list = getWindow("GameWindow/EndGameWindow/Scores");
    GuiWindow const panel = getWindow("GameWindow/ChromePanel");
    GuiWindow const spare = createWindow("OgreTray/Label", "Spare");
    GuiWindow const listbox = createWindow("OgreTray/Listbox", "Plain");
    addChildWindow(panel, listbox);
    struct Change {
        char const* name;
        std::function<void()> make;
    };
    std::vector<Change> const changes{
        {"a move", [&] { windowSetPosition(absoluteUVector2(130, 30), label); }},
        {"a move of a whole window",
         [&] {
             // The position mixes a relative half of the parent's size with an absolute offset.
             windowSetPosition({{0.5f, -90}, {0.5f, -260}}, getWindow("GameWindow/EndGameWindow"));
         }},
        {"a resize", [&] { windowSetSize(absoluteUVector2(300, 20), label); }},
        {"a text", [&] { windowSetText(label, "Your score: 130"); }},
        {"a property", [&] { setProperty(label, "HorzFormatting", "RightAligned"); }},
        {"a font", [&] { windowSetFont(getFont("DejaVuSans-12"), label); }},
        {"a child added", [&] { addChildWindow(panel, spare); }},
        {"a child removed", [&] { removeChildWindow(panel, spare); }},
        {"a window destroyed", [&] { destroyWindow("GameWindow/StartMessage"); }},
        {"a column added",
         [&] {
             multilistAddColumn(list, "Level", 2, UDim{0.2f, 0});
         }},
        {"a row added", [&] { multilistAddRow(list); }},
        {"an item placed", [&] { multilistSetItem(list, listboxItemNewText("Ada"), 0, 0); }},
        {"a list reset", [&] { multilistReset(list); }},
        {"an item in a plain list", [&] { listboxAddItem(listbox, listboxItemNewText("one")); }},
        {"the default font", [&] { setDefaultFont("DejaVuSans-12"); }},
        {"another sheet", [&] { setGuiSheet(loadWindowLayout("mainmenu.layout")); }},
    };
    for (auto const& change : changes) {
        SCOPED_TRACE(change.name);
        // Each change starts after a render, which clears the flag, so the flag seen afterwards
        // comes from that change alone. The ASSERT stops the loop if rendering leaves the flag
        // set.
        renderGui();
        ASSERT_FALSE(guiNeedsRedraw());
        change.make();
        EXPECT_TRUE(guiNeedsRedraw());
    }
}

TEST_F(HeadlessGui, HandlesToDestroyedWindowsAreHarmless) {
    GuiWindow const label = createWindow("OgreTray/Label", "Doomed");
    ASSERT_TRUE(destroyWindow("Doomed"));
    renderGui(); // the window is really deleted here
    // After deletion every call through the old handle does nothing. Setters change nothing and
    // getters give empty results. The sheet is refused and none is set, and the last error names
    // the missing window.
    windowSetText(label, "still there?");
    setProperty(label, "Visible", "false");
    EXPECT_EQ(windowGetText(label), "");
    EXPECT_EQ(getProperty(label, "Visible"), std::nullopt);
    addChildWindow(label, createWindow("DefaultWindow", "Child"));
    EXPECT_EQ(setGuiSheet(label), nullptr);
    EXPECT_EQ(getGuiSheet(), std::nullopt);
    EXPECT_THAT(lastGuiError(), testing::HasSubstr("no such window"));
}

TEST(GuiWithoutSystem, CallsBeforeTheSystemStartsDoNothing) {
    // Without a system, lookups give nothing, injection reports false, rendering does nothing, and
    // the last error says the system is not started.
    EXPECT_EQ(getWindow("MainMenu"), nullptr);
    EXPECT_EQ(loadWindowLayout("mainmenu.layout"), nullptr);
    EXPECT_EQ(getGuiSheet(), std::nullopt);
    EXPECT_EQ(windowGetText(nullptr), "");
    EXPECT_FALSE(injectMousePosition(10, 10));
    renderGui();
    EXPECT_THAT(lastGuiError(), testing::HasSubstr("not started"));
}

TEST(GuiWithoutSystem, StartingOnOpenGLWithoutAContextRaisesAnError) {
    EXPECT_THROW(bootstrapOpenGL(), std::runtime_error);
    // Nothing was left half started: a headless system can still start.
    HeadlessGuiSystem const system(800, 600);
    EXPECT_NE(createWindow("DefaultWindow", "Root"), nullptr);
}

TEST_F(HeadlessGui, APropertySetIsReadBack) {
    GuiWindow const group = loadWindowLayout("gamescreen.layout");
    GuiWindow const end = getWindow("GameWindow/EndGameWindow");
    ASSERT_NE(group, nullptr);
    // Boolean property values read back normalised: False comes back as false.
    setProperty(end, "Visible", "true");
    EXPECT_EQ(getProperty(end, "Visible"), "true");
    setProperty(end, "Visible", "False");
    EXPECT_EQ(getProperty(end, "Visible"), "false");
}

// ---- Events ------------------------------------------------------------------------------

TEST_F(HeadlessGui, AClickRunsEverySubscribedHandlerOnce) {
    GuiWindow const button = sheetWithButton("Button");
    auto const first = std::make_shared<Counts>();
    auto const second = std::make_shared<Counts>();
    void const* seenArgs = nullptr;
    windowSubscribeEvent(button, eventClicked, countingHandler(first));
    windowSubscribeEvent(button, eventClicked, countingHandler(second));
    windowSubscribeEvent(button, eventClicked, [&](void const* args) {
        seenArgs = args;
        return true;
    });
    // The centre of the 200 × 50 button placed at (100, 100).
    clickAt(200, 125);
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(second->calls, 1);
    EXPECT_NE(seenArgs, nullptr);
    clickAt(700, 500); // beside the button
    EXPECT_EQ(first->calls, 1);
}

TEST_F(HeadlessGui, OnlyTheThreeMainMouseButtonsReachTheGui) {
    GuiWindow const button = sheetWithButton("Button");
    auto const downs = std::make_shared<Counts>();
    auto const clicks = std::make_shared<Counts>();
    windowSubscribeEvent(button, "MouseButtonDown", countingHandler(downs));
    windowSubscribeEvent(button, eventClicked, countingHandler(clicks));
    struct Row {
        int glfwButton;
        int downs;
        int clicks;
    };
    // GLFW codes 0, 1 and 2 reach the GUI as presses, and only code 0, the left button, also gives
    // a Clicked. Codes from 3 up and negative ones are dropped before the GUI.
    Row const rows[] = {{0, 1, 1}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0},
                        {4, 0, 0}, {7, 0, 0}, {-1, 0, 0}};
    injectMousePosition(200, 125);
    for (Row const& row : rows) {
        SCOPED_TRACE(row.glfwButton);
        *downs = {0, downs->releases};
        *clicks = {0, clicks->releases};
        // With calls reset and releases kept, each row counts only its own press and release.
        mouseButtonCallback(row.glfwButton, true);
        mouseButtonCallback(row.glfwButton, false);
        EXPECT_EQ(downs->calls, row.downs);
        EXPECT_EQ(clicks->calls, row.clicks);
    }
}

TEST_F(HeadlessGui, TheFiveButtonCodesReachTheGuiAndNoOthers) {
    GuiWindow const button = sheetWithButton("Button");
    auto const downs = std::make_shared<Counts>();
    windowSubscribeEvent(button, "MouseButtonDown", countingHandler(downs));
    injectMousePosition(200, 125);
    struct Row {
        std::int32_t code;
        int downs;
    };
    // The raw injection accepts codes 0 to 4 and ignores 5 and negatives, unlike the GLFW callback
    // above, which passes only three buttons on.
    Row const rows[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 0}, {-1, 0}};
    for (Row const& row : rows) {
        SCOPED_TRACE(row.code);
        downs->calls = 0;
        cegui_inject_mouse_button_down(row.code);
        cegui_inject_mouse_button_up(row.code);
        EXPECT_EQ(downs->calls, row.downs);
    }
}

TEST_F(HeadlessGui, EachSubscriptionIsReleasedExactlyOnce) {
    GuiWindow const sheet = sheetWithButton("Kept");
    GuiWindow const doomed = createWindow("OgreTray/Button", "Doomed");
    addChildWindow(sheet, doomed);
    auto const onDoomed = std::make_shared<Counts>();
    auto const onKept = std::make_shared<Counts>();
    auto const onSystem = std::make_shared<Counts>();
    // Two subscriptions on the doomed button hold two handler copies, each with its own mark, so
    // two releases are expected.
    windowSubscribeEvent(doomed, eventClicked, countingHandler(onDoomed));
    windowSubscribeEvent(doomed, eventClicked, countingHandler(onDoomed));
    windowSubscribeEvent(getWindow("Kept"), eventClicked, countingHandler(onKept));
    systemSubscribeEvent(eventGUISheetChanged, countingHandler(onSystem));

    removeChildWindow(sheet, doomed);
    destroyWindow("Doomed");
    // Destruction completes at the render, and the releases happen then; the second render must
    // not release again.
    renderGui();
    EXPECT_EQ(onDoomed->releases, 2);
    EXPECT_EQ(onKept->releases, 0);
    renderGui();
    EXPECT_EQ(onDoomed->releases, 2);

    cegui_destroy_system_null(); // what the fixture's scope does at its end
    // The remaining window and system subscriptions are released once each when the system goes.
    EXPECT_EQ(onKept->releases, 1);
    EXPECT_EQ(onSystem->releases, 1);
    EXPECT_EQ(onDoomed->releases, 2);
}

TEST_F(HeadlessGui, ChangingTheSheetRaisesTheSystemsSheetChangedEvent) {
    GuiWindow const menu = loadWindowLayout("mainmenu.layout");
    GuiWindow const game = loadWindowLayout("gamescreen.layout");
    auto const counts = std::make_shared<Counts>();
    systemSubscribeEvent(eventGUISheetChanged, countingHandler(counts));
    struct Row {
        char const* name;
        GuiWindow sheet;
        int calls;
    };
    // Only a change raises the event: setting the current sheet again raises nothing, while
    // clearing it to null does.
    Row const rows[] = {
        {"first sheet", menu, 1},
        {"another sheet", game, 2},
        {"the same sheet again", game, 2},
        {"no sheet", nullptr, 3},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        setGuiSheet(row.sheet);
        EXPECT_EQ(counts->calls, row.calls);
    }
}

TEST_F(HeadlessGui, ASubscriptionThatCannotBeMadeIsReleasedAtOnce) {
    auto const counts = std::make_shared<Counts>();
    // A subscription that cannot be made drops its handler at once instead of keeping it until
    // shutdown.
    windowSubscribeEvent(nullptr, eventClicked, countingHandler(counts));
    EXPECT_EQ(counts->releases, 1);
}

TEST_F(HeadlessGui, AHandlerCanCloseTheWindowItsButtonIsIn) {
    GuiWindow const menu = loadWindowLayout("mainmenu.layout");
    setGuiSheet(menu);
    GuiWindow const scores = loadWindowLayout("scores.layout");
    addChildWindow(menu, scores);
    // Spreading the window and its button over the display makes a click at the centre reach
    // Close, whatever the window's frame.
    spreadOverDisplay({"ScoreWindow", "ScoreWindow/Close"});
    auto const counts = std::make_shared<Counts>();
    windowSubscribeEvent(getWindow("ScoreWindow/Close"), eventClicked,
                         [counts, mark = std::make_shared<ReleaseMark>(counts)](void const*) {
                             ++counts->calls;
                             GuiWindow const window = getWindow("ScoreWindow");
                             removeChildWindow(*getGuiSheet(), window);
                             destroyWindow("ScoreWindow");
                             return true;
                         });
    clickAt(400, 300);
    EXPECT_EQ(counts->calls, 1);
    EXPECT_EQ(getWindow("ScoreWindow"), nullptr);
    renderGui();
    // Its own handler is released only at the next render, after the dispatch has returned.
    EXPECT_EQ(counts->releases, 1);
    clickAt(400, 300); // nothing is there any more
    EXPECT_EQ(counts->calls, 1);
}

TEST_F(HeadlessGui, TwoSubscriptionsOfOneHandlerAreIndependent) {
    GuiWindow const sheet = sheetWithButton("First");
    GuiWindow const second = createWindow("OgreTray/Button", "Second");
    windowSetPosition(absoluteUVector2(100, 300), second);
    windowSetSize(absoluteUVector2(200, 50), second);
    addChildWindow(getGuiSheet().value(), second);
    auto const counts = std::make_shared<Counts>();
    // One handler value subscribed twice becomes two independent copies. Destroying the first
    // button (the one held in sheet) drops only its copy, so the click on Second at (200, 325)
    // still runs once.
    GuiEventHandler const handler = countingHandler(counts);
    windowSubscribeEvent(sheet, eventClicked, handler);
    windowSubscribeEvent(second, eventClicked, handler);
    destroyWindow("First");
    renderGui();
    clickAt(200, 325);
    EXPECT_EQ(counts->calls, 1);
}

TEST(GuiHandlerFailure, EndsTheProgramWithItsMessageAfterFlushingOutput) {
    auto const output = std::filesystem::temp_directory_path() /
                        ("gui_handler_failure_" + std::to_string(getpid()) + ".txt");
    std::filesystem::remove(output);
    // The death test runs the block in a child process. An exception escaping a handler must end
    // it with exit code 1 and print its message on stderr. Codes 3 and 4 mark a failed redirect
    // and a click that returned, and both fail the check.
    EXPECT_EXIT(
        {
            // Standard output goes to a file so that the parent can see what was flushed.
            if (std::freopen(output.c_str(), "w", stdout) == nullptr)
                std::_Exit(3);
            HeadlessGuiSystem const system(800, 600);
            setUpGuiResources();
            GuiWindow const button = sheetWithButton("Button");
            windowSubscribeEvent(button, eventClicked, [](void const*) -> bool {
                // No newline follows, so the text is still buffered when the handler throws and
                // reaches the file only if the failure path flushes standard output.
                std::cout << "a line still in the buffer";
                throw std::runtime_error("the handler failed");
            });
            clickAt(200, 125);
            std::_Exit(4);
        },
        testing::ExitedWithCode(1), "the handler failed");
    // The parent reads back what the child wrote to the file.
    std::ifstream file(output);
    std::stringstream written;
    written << file.rdbuf();
    EXPECT_EQ(written.str(), "a line still in the buffer");
    std::filesystem::remove(output);
}

// ---- Input -------------------------------------------------------------------------------

TEST_F(HeadlessGui, TypedCharactersAndKeysReachATextBox) {
    GuiWindow const layout = loadWindowLayout("gamescreen.layout");
    setGuiSheet(layout);
    setProperty(getWindow("GameWindow/EndGameWindow"), "Visible", "true");
    spreadOverDisplay({"GameWindow/EndGameWindow", "GameWindow/EndGameWindow/AddScoreGroup",
                       "GameWindow/EndGameWindow/Name"});
    clickAt(400, 300); // gives the box the input focus
    // Characters go in one code point at a time; the box stores UTF-8, so ë reads back as its
    // two-byte form.
    for (char32_t const c : std::u32string(U"Zo\u00eb!"))
        injectChar(static_cast<std::uint32_t>(c));
    EXPECT_EQ(windowGetText(getWindow("GameWindow/EndGameWindow/Name")), "Zo\u00eb!");
    constexpr std::uint32_t backspace = 0x0E;
    // The backspace key deletes the last character, ë, leaving three.
    injectKey(backspace, true);
    injectKey(backspace, false);
    EXPECT_EQ(windowGetText(getWindow("GameWindow/EndGameWindow/Name")), "Zo\u00eb");
}

TEST_F(HeadlessGui, TheCursorCanBeHiddenAndShown) {
    setMouseCursorVisible(false);
    EXPECT_FALSE(mouseCursorIsVisible());
    setMouseCursorVisible(true);
    EXPECT_TRUE(mouseCursorIsVisible());
}

TEST_F(HeadlessGui, TimePulsesAndPositionsAreAccepted) {
    setGuiSheet(loadWindowLayout("mainmenu.layout"));
    // Accepted means no new error: the last error text is the same before and after.
    std::string const before = lastGuiError();
    injectMousePosition(800, 300);
    injectTimePulse(1.0 / 60.0);
    renderGui();
    EXPECT_EQ(lastGuiError(), before);
}

// ---- Lists -------------------------------------------------------------------------------

namespace {

std::string rowCount(GuiWindow list) {
    // "?" stands for a missing property, so a failed read shows up as a mismatch.
    return getProperty(list, "RowCount").value_or("?");
}

// Fills a two-column list the way the score lists are filled.
void fillTwoColumns(GuiWindow list,
                    std::initializer_list<std::pair<char const*, char const*>> rows) {
    // The reset comes first, so refilling replaces the rows instead of adding to them.
    multilistReset(list);
    for (auto const& [name, points] : rows) {
        GuiListItem const nameItem = listboxItemNewText(name);
        GuiListItem const pointsItem = listboxItemNewText(points);
        // The returned row index addresses the cells of that row.
        std::uint32_t const row = multilistAddRow(list);
        multilistSetItem(list, nameItem, 0, row);
        multilistSetItem(list, pointsItem, 1, row);
    }
}

} // namespace

TEST_F(HeadlessGui, AScoreListIsResetAndFilledRowByRow) {
    loadWindowLayout("scores.layout");
    GuiWindow const list = getWindow("ScoreWindow/Scores");
    // multilistAddRow returns the new row's index, counting from 0; the second argument, 7, does
    // not change that index.
    EXPECT_EQ(multilistAddRow(list), 0u);
    EXPECT_EQ(multilistAddRow(list, 7), 1u);
    EXPECT_EQ(rowCount(list), "2");
    fillTwoColumns(list, {{"Ada", "900"}, {"Linus", "800"}, {"Grace", "700"}});
    EXPECT_EQ(rowCount(list), "3");
    fillTwoColumns(list, {{"Ada", "900"}, {"Linus", "800"}, {"Grace", "700"}});
    // Still 3 rows, not 6, because each fill resets the list first.
    EXPECT_EQ(rowCount(list), "3");
    fillTwoColumns(list, {});
    EXPECT_EQ(rowCount(list), "0");
}

TEST_F(HeadlessGui, AnItemIsPlacedOnceAndForgottenWhenItsListIsReset) {
    loadWindowLayout("gamescreen.layout");
    GuiWindow const list = getWindow("GameWindow/EndGameWindow/Scores");
    GuiListItem const item = listboxItemNewText("Ada");
    std::uint32_t const first = multilistAddRow(list);
    std::uint32_t const second = multilistAddRow(list);
    multilistSetItem(list, item, 0, first);
    // A list owns an item once it is placed, so a second placement is refused and recorded as an
    // error.
    multilistSetItem(list, item, 1, second); // refused: the list already owns it
    EXPECT_THAT(lastGuiError(), testing::HasSubstr("already"));
    multilistReset(list);
    std::uint32_t const row = multilistAddRow(list);
    // The reset deleted the items the list owned, so the old handle no longer names an item.
    multilistSetItem(list, item, 0, row); // a stale item does nothing
    EXPECT_THAT(lastGuiError(), testing::HasSubstr("no such list item"));
    // An item never placed is deleted with the system (the leak checker watches this).
    (void)listboxItemNewText("never placed");
}

TEST_F(HeadlessGui, ColumnsCanBeAddedAndPlainListsFilled) {
    GuiWindow const list = createWindow("OgreTray/MultiColumnList", "List");
    multilistAddColumn(list, "Level", 7, UDim{0.5f, 0});
    std::uint32_t const row = multilistAddRow(list);
    std::string const before = lastGuiError();
    // Items go to a column by its id, 7 here; id 8 has no column and records an error.
    multilistSetItem(list, listboxItemNewText("3"), 7, row);
    EXPECT_EQ(lastGuiError(), before);
    multilistSetItem(list, listboxItemNewText("x"), 8, row);
    EXPECT_NE(lastGuiError(), before);

    GuiWindow const listbox = createWindow("OgreTray/Listbox", "Plain");
    GuiListItem const item = listboxItemNewText("one");
    listboxAddItem(listbox, item);
    // A plain-list call on a multi-column list is refused with its own error.
    listboxAddItem(list, listboxItemNewText("not a plain list"));
    EXPECT_THAT(lastGuiError(), testing::HasSubstr("not a list of that kind"));
}

TEST_F(HeadlessGui, RowIdsAndColumnIdsGoOutAsTheir32BitPattern) {
    GuiWindow const list = createWindow("OgreTray/MultiColumnList", "List");
    multilistAddColumn(list, "Wide", -1, UDim{0.5f, 0});
    std::uint32_t const row = multilistAddRow(list, -5);
    std::string const before = lastGuiError();
    // A column made with id −1 is found again with 4294967295, the same 32-bit pattern read
    // unsigned, and no error follows; the row made with −5 is addressed the same way.
    multilistSetItem(list, listboxItemNewText("x"), 4294967295LL, row);
    EXPECT_EQ(lastGuiError(), before);
}

// ---- The system and its resources --------------------------------------------------------

TEST_F(HeadlessGui, TheDefaultFontIsDefinedAndUsed) {
    EXPECT_TRUE(fontExists("DejaVuSans-10"));
    EXPECT_TRUE(fontExists("DejaVuSans-12")); // the scheme's own
    // An unknown font name gives null instead of an error.
    EXPECT_NE(getFont("DejaVuSans-10"), nullptr);
    EXPECT_EQ(getFont("NoSuchFont-3"), nullptr);
    GuiWindow const label = createWindow("OgreTray/Label", "Label");
    windowSetFont(getFont("DejaVuSans-12"), label);
    // The Font property reads back the name of the font set on the window.
    EXPECT_EQ(getProperty(label, "Font"), "DejaVuSans-12");
}

TEST_F(HeadlessGui, TheDefaultCursorNamesAnImageOfTheImageSet) {
    std::string const before = lastGuiError();
    // The cursor is named by image set and image. On failure the error names both, joined with
    // '/'.
    EXPECT_TRUE(setDefaultMouseCursor("OgreTrayImages", "MouseArrow"));
    EXPECT_EQ(lastGuiError(), before);
    EXPECT_FALSE(setDefaultMouseCursor("OgreTrayImages", "NoSuchArrow"));
    EXPECT_THAT(lastGuiError(), testing::HasSubstr("OgreTrayImages/NoSuchArrow"));
}

TEST_F(HeadlessGui, ASchemeOrFontThatCannotBeLoadedIsRefusedWithTheGuisError) {
    EXPECT_TRUE(setDefaultFont("DejaVuSans-12"));
    // Loading failures return false, and the last error names the file that was looked for.
    EXPECT_FALSE(createSchemeManager("NoSuch.scheme"));
    EXPECT_THAT(lastGuiError(), testing::HasSubstr("NoSuch.scheme"));
    EXPECT_FALSE(setDefaultFont("NoSuchFont-3"));
    EXPECT_THAT(lastGuiError(), testing::HasSubstr("NoSuchFont-3.font"));
}

TEST_F(HeadlessGui, AFontCanBeLoadedFromItsFile) {
    GuiFont const font = createFont(std::nullopt, "DejaVuSans-14.font");
    EXPECT_EQ(font, nullptr); // not staged: the game uses only the 10 and 12 point fonts
    EXPECT_NE(createFont(std::nullopt, "DejaVuSans-10.font"), nullptr);
}

TEST(GuiLog, NoLogFileIsWritten) {
    // Any old log is removed first, so the check sees only this run.
    std::filesystem::remove("CEGUI.log");
    {
        HeadlessGuiSystem const system(800, 600);
        setUpGuiResources();
        // A failure that CEGUI would log, checked once the system has ended at the close of the
        // scope.
        loadWindowLayout("no-such.layout"); // a failure CEGUI would log
        setGuiSheet(loadWindowLayout("mainmenu.layout"));
        renderGui();
    }
    EXPECT_FALSE(std::filesystem::exists("CEGUI.log"));
}

TEST(GuiSystemScope, AHeadlessSystemCanBeStartedAgainAfterItEnded) {
    // Each round's system ends with its scope, so the second round must start and load from a
    // clean state.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        HeadlessGuiSystem const system(800, 600);
        setUpGuiResources();
        EXPECT_NE(loadWindowLayout("mainmenu.layout"), nullptr);
    }
}

TEST_F(HeadlessGui, WhatAHandlerAnswersReachesTheGui) {
    // A plain window leaves a key unhandled unless one of its handlers takes it.
    GuiWindow const sheet = createWindow("DefaultWindow", "Sheet");
    setProperty(sheet, "Area", "{{0,0},{0,0},{1,0},{1,0}}");
    setGuiSheet(sheet);
    // The click makes the sheet active, so the keys go to it.
    clickAt(10, 10); // makes the sheet the active window, which receives the keys
    bool answer = false;
    // answer is captured by reference, so each row changes what the handler returns.
    windowSubscribeEvent(sheet, "KeyDown", [&answer](void const*) { return answer; });
    constexpr std::uint32_t keyA = 0x1E;
    for (bool const given : {false, true}) {
        SCOPED_TRACE(given);
        answer = given;
        // injectKey reports whether the GUI handled the key, which here is just the handler's
        // answer.
        EXPECT_EQ(injectKey(keyA, true), given);
        injectKey(keyA, false);
    }
}
