// Modifier and button snapshots, widget references, and the defaults of
// windows and dialogs.
#include "tests/support/HeadlessWindow.h"
#include "ui/AnyWidget.h"
#include "ui/ColorSettings.h"
#include "ui/Dialog.h"
#include "ui/InputState.h"
#include "ui/NWidget.h"
#include "ui/Widget.h"
#include "ui/Window.h"

#include <gtest/gtest.h>
#include <variant>

namespace {

// Checks modifier and button snapshots, the widget reference and the default behaviour of windows
// and dialogs. InjectedState replaces the source of the raw bits with two integers for its
// lifetime; a test sets one and then builds a snapshot, which takes its reading on construction.
// The later tests need no injected input but install headless windows before they create a window.
class InjectedState
{
public:
    // Both functions read through this object's pointer, so it must stay alive while they are
    // installed; the destructor takes them out.
    InjectedState() { m_old = SetInputStateBackend({[this] { return keys; }, [this] { return buttons; }}); }
    ~InjectedState() { SetInputStateBackend(std::move(m_old)); }
    int keys = 0;
    int buttons = 0;

private:
    InputStateBackend m_old;
};

} // namespace

TEST(InputStateTest, KeyboardBits)
{
    InjectedState raw;
    // Bit 1 is ctrl, 2 alt and 4 shift, so 5 is ctrl with shift. Bit 8 is none of these, and
    // none() stays true for it.
    const struct { int bits; bool ctrl, alt, shift, none; } cases[] = {
        {0, false, false, false, true}, {1, true, false, false, false}, {2, false, true, false, false},
        {3, true, true, false, false},  {4, false, false, true, false}, {5, true, false, true, false},
        {6, false, true, true, false},  {7, true, true, true, false},   {8, false, false, false, true},
    };
    for (const auto& c : cases) {
        raw.keys = c.bits;
        const KeyboardState k;
        EXPECT_EQ(k.ctrl(), c.ctrl) << c.bits;
        EXPECT_EQ(k.alt(), c.alt) << c.bits;
        EXPECT_EQ(k.shift(), c.shift) << c.bits;
        EXPECT_EQ(k.none(), c.none) << c.bits;
        // The shared value keeps the raw reading unmasked: for 8 it is 8, although no modifier is
        // reported.
        EXPECT_EQ(ui::KeyboardStatePrivate::modifiers, c.bits);
    }
}

TEST(InputStateTest, MouseBits)
{
    InjectedState raw;
    // 0 to 7 covers each combination of the three buttons; 8 adds a foreign bit, and 8 & 7 = 0
    // counts as none.
    for (int bits = 0; bits <= 8; ++bits) {
        raw.buttons = bits;
        const MouseState m;
        EXPECT_EQ(m.lbutton(), (bits & 1) != 0) << bits;
        EXPECT_EQ(m.mbutton(), (bits & 2) != 0) << bits;
        EXPECT_EQ(m.rbutton(), (bits & 4) != 0) << bits;
        EXPECT_EQ(m.none(), (bits & 7) == 0) << bits;
    }
}

TEST(InputStateTest, SnapshotKeepsItsBits)
{
    InjectedState raw;
    raw.keys = 1;
    const KeyboardState held;
    raw.keys = 4;
    // The second reading must not reach back into the first, which still answers ctrl.
    const KeyboardState later;
    EXPECT_TRUE(held.ctrl());
    EXPECT_FALSE(held.shift());
    EXPECT_TRUE(later.shift());
}

TEST(AnyWidgetTest, EmptyThrowsAndEqualityIsByAlternativeAndPointer)
{
    const ui::AnyWidget empty;
    // An empty reference holds neither kind of widget, so using it throws instead of returning
    // null or an empty rect.
    EXPECT_THROW(empty.parent(), std::bad_variant_access);
    EXPECT_THROW(empty.rect(), std::bad_variant_access);

    // Declared first so that it is destroyed last, after the window and its widgets.
    testsupport::HeadlessWindows natives;
    ui::Window window;
    ui::Widget w(window);
    w.setRect({1, 2, 3, 4});
    ui::NWidget n(window);
    n.setRect({5, 6, 7, 8});
    const ui::AnyWidget aw(&w);
    const ui::AnyWidget an(&n);
    EXPECT_EQ(aw.parent(), &window);
    EXPECT_EQ(aw.rect(), (ui::Rect{1, 2, 3, 4}));
    EXPECT_EQ(an.parent(), &window);
    EXPECT_EQ(an.rect(), (ui::Rect{5, 6, 7, 8}));
    EXPECT_EQ(an.nwidget(), &n);
    // Asking for the other kind gives null and does not throw.
    EXPECT_EQ(an.widget(), nullptr);
    EXPECT_EQ(aw, ui::AnyWidget(&w));
    EXPECT_NE(aw, an);
    // Both pointers are null, yet the references differ because the kind is part of the
    // comparison.
    EXPECT_NE(ui::AnyWidget(static_cast<ui::Widget*>(nullptr)), ui::AnyWidget(static_cast<ui::NWidget*>(nullptr)));
}

namespace {
class Opener : public ui::Window
{
public:
    bool openFile(const std::string& path) override
    {
        opened.push_back(path);
        return false;
    }
    std::vector<std::string> opened;
};

class Themed : public ui::Window
{
public:
    // Differs from the default -1, so a widget that answers 3 can only have it from its window.
    int colorSettingsId() const override { return 3; }
};
} // namespace

TEST(WindowDefaultsTest, InstanceDataDialogsAndColourSets)
{
    testsupport::HeadlessWindows natives;
    Opener w;
    // The text reaches the virtual openFile unchanged, which is why the override records it.
    w.onInstanceData("x");
    EXPECT_EQ(w.opened, std::vector<std::string>{"x"});
    ui::Window plain;
    EXPECT_FALSE(plain.openFile("y"));
    plain.onCommand(1);
    plain.onIdle();

    ui::Dialog dlg;
    EXPECT_TRUE(dlg.done(3));
    EXPECT_EQ(dlg.windowType(), ui::DialogWindow);

    EXPECT_EQ(plain.colorSettingsId(), -1);
    ui::Widget inPlain(plain);
    EXPECT_EQ(inPlain.colorSettingsId(), -1);
    Themed themed;
    ui::Widget inThemed(themed);
    EXPECT_EQ(inThemed.colorSettingsId(), 3);
    // Without an application the default colours answer.
    EXPECT_EQ(&inThemed.colorSettings(), &ColorSettings::defaultSettings());
}
