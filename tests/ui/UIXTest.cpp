// The base UI unit and the scale of a font, on fixed text metrics.
#include "tests/support/FakeTextMetrics.h"
#include "tests/support/HeadlessWindow.h"
#include "ui/TextMeasure.h"
#include "ui/UIX.h"
#include "ui/Widget.h"
#include "ui/Window.h"
#include "ui/WindowPrivate.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {
// Read before any test runs: the base size as the process starts.
const ui::Size g_startBase = BaseSizeUIX();
} // namespace

TEST(UIXTest, BaseSizeStartsAtOneSoScalesStayFinite)
{
    EXPECT_EQ(g_startBase, (ui::Size{1, 1}));
    // Without a text measurement the size found is kept.
    {
        const ui::TextMeasureBackend old = ui::SetTextMeasureBackend({});
        const ui::Size before = SetBaseSizeUIX({1, 1});
        InitUIX();
        EXPECT_EQ(BaseSizeUIX(), (ui::Size{1, 1}));
        SetBaseSizeUIX(before);
        ui::SetTextMeasureBackend(old);
    }
    testsupport::HeadlessWindows natives;
    ui::Window w;
    EXPECT_TRUE(std::isfinite(w.fontUIX(ui::Font("Inter", 24))));
}

TEST(UIXTest, SampleIsTheFixedNinetyTwoCharacters)
{
    const std::string_view sample = SampleTextUIX();
    EXPECT_EQ(sample.size(), 92u);
    EXPECT_EQ(sample.substr(0, 3), "ABC");
    EXPECT_EQ(sample[52], '`');
    EXPECT_EQ(sample.back(), ' ');
}

TEST(UIXTest, FontScaleFollowsTheMeasuredSample)
{
    testsupport::FakeTextMetrics metrics;
    const ui::Size before = BaseSizeUIX();
    InitUIX();
    EXPECT_EQ(BaseSizeUIX(), (ui::Size{920, 15}));
    EXPECT_EQ(GetSizeUIX(ui::Font("Inter", 24)), (ui::Size{1840, 30}));

    testsupport::HeadlessWindows natives;
    ui::Window w;
    EXPECT_NEAR(w.fontUIX(ui::Font("Inter", 24)), 2.18f, 1e-5);
    EXPECT_FLOAT_EQ(w.fontUIX(ui::Font("Inter", 10)), 1.0f);
    EXPECT_NEAR(w.fontUIX(ui::Font()), 1.09f, 1e-5);
    w.d_func()->dpiScale = 2;
    EXPECT_NEAR(w.fontUIX(ui::Font("Inter", 24)), 4.36f, 1e-5);

    // A widget with a font of its own scales by it; without one like its window.
    w.d_func()->dpiScale = 1;
    w.d_func()->uiScale = 1.5f;
    ui::Widget plain(w);
    ui::Widget big(w);
    big.setFont(ui::Font("Inter", 24));
    EXPECT_FLOAT_EQ(plain.scaleUIX(), 1.5f);
    EXPECT_NEAR(big.scaleUIX(), 2.18f, 1e-5);
    EXPECT_EQ(big.defaultHeight(), 47); // trunc(22 x 2.18)
    EXPECT_EQ(GetTextWidth(1, ui::Font("Inter", 12), "abc"), 30);
    EXPECT_EQ(GetTextWidth(1, ui::Font("Inter", 13), "abc"), 33); // 32.5 rounded up
    SetBaseSizeUIX(before);
}
