/*
 * Runs a modal choice in which three lists hold the state and the font is rebuilt from their
 * selected rows on demand. The constructor fills the lists and selects style and size; the family
 * waits for onInitWindow. A selection change rebuilds the font through currentFont and hands it to
 * the sample. m_font keeps the font passed in until done sees OK, and PromptFont returns it after
 * the modal loop ends. Row numbers stand for values, so list order and the conversions must agree.
 */
#include "ui/FontDlg.h"

#include "core/Startup.h"
#include "core/NumberText.h"
#include "ui/ColorSettings.h"
#include "ui/Layout.h"
#include "ui/Painter.h"
#include "ui/ThemeList.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ui {

namespace {
SystemFontsSource& fontsSource()
{
    static SystemFontsSource source;
    return source;
}
} // namespace

// Hands back the previous source, so a caller can put it back later.
SystemFontsSource SetSystemFontsSource(SystemFontsSource source)
{
    return std::exchange(fontsSource(), std::move(source));
}

// The source is tested first because calling an empty std::function throws; each call asks the
// source afresh.
std::vector<std::string> SystemFontFamilies() { return fontsSource() ? fontsSource()() : std::vector<std::string>{}; }

} // namespace ui

namespace {

struct Style
{
    const char* text;
    int weight;
};
// The index here is the row in the style list. from_weight repeats these positions by hand and
// kRegularRow names the Regular entry, so inserting or reordering a style means changing all
// three.
constexpr Style kStyles[] = {{"Thin", 100},    {"UltraLight", 200}, {"Light", 300},    {"SemiLight", 350},
                             {"Regular", 400}, {"Medium", 500},     {"SemiBold", 600}, {"Bold", 700}};
constexpr int kStyleCount = int(std::size(kStyles));
constexpr int kRegularRow = 4;
// Row r of the size list means r + 12 points, so 16 points is row 4 and 48 is row 36.
constexpr int kFirstSize = 12;
constexpr int kLastSize = 48;

} // namespace

// ---- SampleCtrl -----------------------------------------------------------------

SampleCtrl::SampleCtrl(ui::Window& window) : ui::Widget(window)
{
    setTransparent(true);
    setTabStop(false);
}

void SampleCtrl::setFont(const ui::Font& font)
{
    ui::Widget::setFont(font);
    invalidate();
    if (ui::Window* w = parent())
        w->uixChanged();
}

void SampleCtrl::draw(ui::Painter& painter, ui::Rect rect)
{
    painter.setNoFill();
    painter.setColor(Color(0.0f, 0.0f, 0.0f, 1.0f).blended(25));
    const float w = std::max(1.0f, std::round(painter.scaleUIX()));
    // The frame is inset by half the line width so that a stroke centred on it stays inside rect.
    // At scale 1.5 the line is 2 wide and the frame starts 1 in.
    const ui::Rect frame{rect.x + w / 2, rect.y + w / 2, rect.width - w, rect.height - w};
    painter.drawRoundedRect(frame, w, ColorSettings::BoxRadius(painter));
    painter.setFont(font());
    painter.setColor(colorSettings().controlTextColor());
    painter.drawText(rect, AppTitle(), ui::TextAlign(ui::HCenter | ui::VCenter));
}

int SampleCtrl::defaultHeight() const
{
    const float s = scaleUIX();
    // Text height and padding are truncated separately: at scale 1.25 this is 27 + 2 * 7 = 41.
    return static_cast<int>(22 * s) + 2 * static_cast<int>(6 * s);
}

// ---- FontDlg ----------------------------------------------------------------------

FontDlg::ItemListView::ItemListView(ui::Window& window) : StringListView(window)
{
    hideHeader();
    setAlternatingColors({}, {});
    setSelectionMode(1);
    typeAhead = true;
    typeAheadColumn = 0;
}

FontDlg::ItemListView::~ItemListView() = default;

int FontDlg::from_weight(int weight)
{
    switch (weight) {
    case 100: return 0;
    case 200: return 1;
    case 300: return 2;
    case 350: return 3;
    case 500: return 5;
    case 600: return 6;
    case 700:
    case 800:
    case 900:
    case 950: return 7;
    default: return kRegularRow;
    }
}

int FontDlg::to_weight(int row) { return row >= 0 && row < kStyleCount ? kStyles[row].weight : 400; }

FontDlg::FontDlg(ui::Font font, std::string_view title, WindowId parent)
    : ui::Dialog(title, parent, ui::AcrylicNone), m_font(std::move(font))
{
    m_families = new List(*this);
    ItemListView* families = m_families->native();
    // The default entry goes first, ahead of the installed families, and currentFont recognises it
    // by its text.
    families->items.push_back(m_defaultText);
    for (std::string& name : ui::SystemFontFamilies())
        families->items.push_back(std::move(name));
    families->updateContents(true, true);

    m_styles = new List(*this);
    for (const Style& s : kStyles)
        m_styles->native()->items.push_back(s.text);
    m_styles->native()->updateContents(true, true);

    m_sizes = new List(*this);
    for (int size = kFirstSize; size <= kLastSize; ++size)
        m_sizes->native()->items.push_back(qv::itos(size));
    m_sizes->native()->updateContents(true, true);

    m_sample = new SampleCtrl(*this);
    m_sample->setFont(m_font);

    auto* layout = new ui::VLayout(*this, 12);
    layout->setMargins(12, 12, 12, 12);
    auto* columns = new ui::HLayout(*this, 10);
    const auto addColumn = [&](const char* caption, List* list, int width) {
        auto* column = new ui::VLayout(*this);
        column->addVerticalLabel(caption, *this);
        column->addFixedWithSize(list, width, 280);
        columns->addFixed(column, width);
    };
    addColumn("Font:", m_families, 210);
    addColumn("Style:", m_styles, 120);
    addColumn("Size:", m_sizes, 60);
    layout->addRow(columns);
    layout->addVerticalLabel("Sample:", *this);
    layout->addRow(m_sample);
    addButtons(layout, ui::ResultOK | ui::ResultCancel);
    setWindowLayout(layout);
    setClientSizeFixed();

    styleList()->setCurSel(from_weight(m_font.weight), {});
    const int sizeRow = m_font.size - kFirstSize;
    // A size without a row selects none.
    sizeList()->setCurSel(sizeRow >= 0 && sizeRow <= kLastSize - kFirstSize ? sizeRow : -1, {});

    // Connected after the style and size rows are set, so those two selections cannot replace the
    // passed font in the sample; a weight of 900, say, would come back from the lists as 700.
    for (List* list : {m_families, m_styles, m_sizes}) {
        connect(list->native()->selChanged, [this] { m_sample->setFont(currentFont()); });
        connect(list->native()->dblClicked, [this](int, int) { endDialog(ui::ResultOK); });
    }
}

FontDlg::~FontDlg() = default;

void FontDlg::onInitWindow()
{
    ui::Dialog::onInitWindow();
    std::string face = m_font.face;
    if (face.empty() || face == ui::SchemeFontFace())
        face = m_defaultText;
    // The row whose text equals the face exactly; none when it is not listed.
    const auto& items = familyList()->items;
    const auto it = std::find(items.begin(), items.end(), face);
    familyList()->setCurSel(it == items.end() ? -1 : int(it - items.begin()), {});
}

bool FontDlg::done(int result)
{
    // The choice is copied out of the lists here, so font() no longer depends on them; any other
    // result leaves m_font as it was.
    if (result == ui::ResultOK)
        m_font = currentFont();
    return true;
}

ui::Font FontDlg::currentFont() const
{
    const ItemListView* families = familyList();
    const int row = families->curSel();
    std::string face = row >= 0 && row < families->rows() ? families->items[size_t(row)] : std::string();
    // No selected row leaves the name empty, which is treated like the default entry and becomes
    // the scheme's face.
    if (face.empty() || face == m_defaultText)
        face = ui::SchemeFontFace();
    return ui::Font(face, sizeList()->curSel() + kFirstSize, to_weight(styleList()->curSel()));
}

std::optional<ui::Font> PromptFont(std::string_view title, ui::Font font, WindowId parent)
{
    FontDlg dialog(std::move(font), title, parent);
    if (dialog.doModal() == ui::ResultOK)
        return dialog.font();
    return std::nullopt;
}
