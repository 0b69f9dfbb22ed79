#pragma once
// Choosing a font (face, size in points, weight): the font dialog with its
// family, style and size lists and a sample of the font being built, and
// PromptFont, which runs it. SampleCtrl is the sample widget.
#include "ui/Dialog.h"
#include "ui/Font.h"
#include "ui/NComposite.h"
#include "ui/StringListView.h"
#include "ui/Widget.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The application's title centred in the own font, in a faint frame.
class SampleCtrl : public ui::Widget
{
public:
    explicit SampleCtrl(ui::Window& window);

    // The own font becomes the font; repaints and tells the window that the
    // UI metrics changed.
    void setFont(const ui::Font& font);

    void draw(ui::Painter& painter, ui::Rect rect) override;
    int defaultHeight() const override;
};

class FontDlg : public ui::Dialog
{
public:
    // A one-column list without header or alternating rows, with type-ahead.
    class ItemListView : public StringListView
    {
    public:
        explicit ItemListView(ui::Window& window);
        ~ItemListView() override;
    };
    using List = ui::NComposite<ItemListView>;

    FontDlg(ui::Font font, std::string_view title, WindowId parent);
    ~FontDlg() override;

    // Selects the family of the font once the native list exists.
    void onInitWindow() override;
    // OK takes the font the lists describe; every result closes.
    bool done(int result) override;

    // The font the three lists describe now.
    ui::Font currentFont() const;
    // The font given, or the one chosen with OK.
    const ui::Font& font() const { return m_font; }

    // The style row of a weight (lossy: 800 to 950 read as Bold, unknown
    // weights as Regular) and the weight of a row (400 outside the rows).
    static int from_weight(int weight);
    static int to_weight(int row);

    ItemListView* familyList() const { return m_families->native(); }
    ItemListView* styleList() const { return m_styles->native(); }
    ItemListView* sizeList() const { return m_sizes->native(); }
    SampleCtrl* sample() const { return m_sample; }

private:
    std::string m_defaultText = "(Default)";
    List* m_families = nullptr;
    List* m_styles = nullptr;
    List* m_sizes = nullptr;
    SampleCtrl* m_sample = nullptr;
    ui::Font m_font;
};

// Runs the font dialog on the font; the chosen font on OK.
std::optional<ui::Font> PromptFont(std::string_view title, ui::Font font, WindowId parent);

namespace ui {
// The installed font families in the platform's order; the platform layer
// installs the source at start-up (without one the list is empty).
using SystemFontsSource = std::function<std::vector<std::string>()>;
SystemFontsSource SetSystemFontsSource(SystemFontsSource source);
std::vector<std::string> SystemFontFamilies();
} // namespace ui
