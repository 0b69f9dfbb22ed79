// The tab panel: stacked panels of one section with a shared column header
// and tab strip, selection of several panels and keyboard focus moves.
#include "core/CoreApp.h"
#include "core/XmlElement.h"
#include "editor/MidiCaptionCtrl.h"
#include "editor/MidiCtrl.h"
#include "editor/Panel.h"
#include "editor/PanelDescription.h"
#include "midi/BulkDump.h"
#include "midi/MidiApp.h"
#include "midi/MidiDevice.h"
#include "midi/MidiPort.h"
#include "ui/Events.h"
#include "ui/InputState.h"
#include "ui/TabCtrl.h"
#include "ui/Window.h"

#include <algorithm>

namespace {
// "tab_margin": an optional minus sign and decimal digits, else 0.
int readTabMargin(const std::string& text)
{
    // k is the index of the first digit. An empty text and a lone "-" have none and give 0, as do
    // "+5" and "1.5", while "-15" goes on to be read.
    std::size_t k = text.empty() || text[0] != '-' ? 0 : 1;
    if (k == text.size())
        return 0;
    for (std::size_t i = k; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return 0;
    return ReadDescriptionSize(text);
}

// The digit of a digit key, also when Shift turned it into its symbol on the
// US layout ("#" for 3); -1 for other keys.
int digitOfKey(int key)
{
    if (key >= '0' && key <= '9')
        return key - '0';
    // The position in the string is the digit, so ")" stands for 0 and "#" for 3.
    static const char kShifted[] = ")!@#$%^&*(";
    for (int d = 0; d < 10; ++d)
        if (key == kShifted[d])
            return d;
    return -1;
}
} // namespace

TabPanel::TabPanel(ui::Window& window, ui::Direction direction, AbstractPanel* parent)
    : AbstractPanel(window, direction, parent)
{
    setMetric("colwidth", 60);
    adjustMargins(1, 0, 1, 7);
}

TabPanel::~TabPanel()
{
    // The tokens go first: the tab slots and the posted menu call hold weak references to m_alive
    // and do nothing once it has expired. The child pointers are then nulled before the
    // application hears of the unload.
    m_living.reset();
    m_alive.reset();
    panels.clear();
    headerPanel = nullptr;
    tabCtrl = nullptr;
    selector = nullptr;
    caption = nullptr;
    if (MidiApp* app = theMidiApp())
        app->onPanelUnload(this);
}

// The nearest device wins: the panel's own, then whatever its chain of parents finds, and the base
// class's answer only at the top of the chain.
MidiDevice* TabPanel::descriptionDevice() const
{
    if (device != nullptr)
        return device;
    if (AbstractPanel* parent = parentPanel())
        return parent->descriptionDevice();
    return AbstractPanel::descriptionDevice();
}

// Builds the panels from a named section and then replays the stored dump into them. Returns
// false, with nothing changed, when the section is not found or the guard refuses it.
bool TabPanel::loadSection(const std::string& section, const Iter& indices, const std::string& flags)
{
    const XmlElement* element = findXmlSection(section, std::string(), std::string());
    // The second lookup goes by title through the description of the device, which may be missing
    // or have no root.
    if (element == nullptr) {
        MidiDevice* dev = descriptionDevice();
        if (dev != nullptr && dev->xml().root)
            element = dev->xml().root->findElement("section", "title", section);
    }
    if (element == nullptr)
        return false;
    // The guard lives until the function returns and so covers the loading of all the panels
    // below, not just the lookup.
    const SectionLoadGuard loading(section);
    if (!loading.entered())
        return false;
    sectionName = section;
    iter = indices;
    // The key tells apart loads of one section at different indices: "Part" with the indices 2 and
    // 0 becomes "Part|2|0".
    panelKey = section;
    for (int index : iter.indices)
        panelKey.append("|").append(std::to_string(index));
    sectionElement = element;
    init(calcTitle(element, true));
    const int count = desc::integer(element, "tab_count");
    // Without a tab_count each child element makes one panel. With it, the first child alone is
    // the template, repeated that many times with a running index and the optional offsets; the
    // loop stops at 256 panels whatever the description asks for.
    if (count < 1) {
        int i = 0;
        for (const XmlElement* child : element->children)
            addPanel(child, Iter(indices, i++), flags);
    } else {
        qv::vector<int> offsets;
        for (const std::string& item : SplitDescriptionList(desc::text(element, "iter_offsets"), ','))
            offsets.push_back(ReadDescriptionInt(item));
        const XmlElement* first = element->children.empty() ? nullptr : element->children.front();
        for (int i = 0; i < count && i < 256; ++i)
            addPanel(first, Iter(indices, i, offsets), flags);
    }
    fit();
    if (dump != nullptr)
        if (MidiDevice* dev = descriptionDevice()) {
            // Replayed only now because onReceive passes messages on to the existing panels. The
            // loop runs over a copy, so it stays valid if handling a message alters the dump.
            const qv::vector<Sysex> messages = *dump;
            for (const Sysex& message : messages)
                onReceive(dev->mainInPort(), message);
        }
    return true;
}

// Unlike loadSection, which builds from the children of a section, this repeats the section
// element itself count times, up to 256. An empty title loads nothing.
void TabPanel::loadTabs(const std::string& title, const std::string& section, int count, const std::string& flags)
{
    if (title.empty())
        return;
    const XmlElement* element = findXmlSection(section, std::string(), std::string());
    sectionName = section;
    sectionElement = element;
    init(title);
    for (int i = 0; i < count && i < 256; ++i)
        addPanel(element, Iter(iter, i), flags);
    fit();
}

// Prepares the empty frame that addPanel fills and fit closes. sectionElement must be set before
// the call, since the caption width, tab margin and plain title are read from it.
void TabPanel::init(const std::string& title)
{
    panels.clear();
    const int capwidth = desc::size(sectionElement, "capwidth");
    if (capwidth > 0)
        captionWidth = capwidth;
    // The margin is a percentage: "50" gives 0.5, and a section without the attribute gets 1.
    tabRoom = desc::has(sectionElement, "tab_margin")
                  ? float(readTabMargin(desc::text(sectionElement, "tab_margin"))) / 100.0f
                  : 1.0f;
    // Kept apart from the shown title because onTabChanged builds "title - tab" from it each time;
    // appending to the caption's own text would pile up tab names.
    plainTitle = calcTitle(sectionElement, false);
    if (plainTitle.empty())
        plainTitle = title;
    ui::BoxLayout* top = widgetLayout();
    if (!title.empty()) {
        auto* cap = new MidiCaptionCtrl(this);
        cap->setText(title);
        caption = cap;
        static_cast<ui::VLayout*>(top)->addRow(static_cast<ui::Widget*>(cap));
    }
    panelsLayout = new ui::VLayout(*this, metric("spacing_y"));
    panelsLayout->setMargins(margins);
    // The header is created without a place in the layout. addPanel puts it in with the first
    // panel, and fit deletes it if there was none.
    headerPanel = new Panel(window(), descriptionDevice(), ui::Horizontal, this);
}

// Appends one row and, for the first row, also the header and the tab strip. It needs the layout
// made by init and ignores a null element, so a section without children yields no panels.
void TabPanel::addPanel(const XmlElement* element, const Iter& indices, const std::string& flags)
{
    if (element == nullptr || panelsLayout == nullptr)
        return;
    auto* panel = new Panel(window(), descriptionDevice(), ui::Horizontal, this);
    panel->setMargins(ui::Margins{0, 0, 0, 0});
    panel->captionWidth = captionWidth;
    panel->setControlWidth(controlWidth());
    panel->initPanel(sectionName, std::string(), indices);
    ui::VLayout* column = static_cast<ui::VLayout*>(panel->widgetLayout());
    panel->loadXmlElement(column, nullptr, element, flags, indices);
    panel->fit();
    // A dump the panel has after loading is read before the next line replaces it with the dump
    // shared by the whole tab panel.
    if (panel->dump != nullptr)
        panel->readDump();
    panel->dump = dump;
    panels.push_back(panel);
    // The first panel serves as the model: the header columns and the tab titles come from it. The
    // header is added to the layout before the panel itself and so stands above all rows.
    if (panels.size() == 1) {
        headerPanel->setMargins(ui::Margins{0, 0, 0, 0});
        headerPanel->captionWidth = captionWidth;
        headerPanel->loadAsHeader(panel, std::string());
        panelsLayout->addRow(static_cast<ui::Widget*>(headerPanel));
        if (!panel->tabTitles.empty()) {
            tabCtrl = new ui::TabCtrl(ui::TabCtrl::Top, window());
            // The slots capture a bare this, so each tests the weak token before using it.
            std::weak_ptr<void> alive = m_alive;
            tabCtrl->tabSelected.connect([this, alive] {
                if (!alive.expired())
                    onTabChanged();
            });
            tabCtrl->tabClicked.connect([this, alive](int button) {
                if (!alive.expired())
                    onTabClicked(button);
            });
            tabCtrl->slantFactor = tabRoom;
            // The offset is a function, not a number, so it can be worked out anew when scale or
            // control widths change. tabWidth(-1) is the width of the part shared by all tabs, and
            // the strip starts after it.
            tabCtrl->setOffset(ui::DynValue(std::function<int()>([this] { return tabWidth(-1); })));
            tabCtrl->addTabs(std::vector<std::string>(panel->tabTitles.begin(), panel->tabTitles.end()));
        }
    }
    panelsLayout->addRow(static_cast<ui::Widget*>(panel));
    panelsLayout->addSpacer(window(), m_panel_spacing);
}

// Places what init and addPanel have made. The checks for an existing parent or layout item keep a
// repeated call from adding anything twice.
void TabPanel::fit()
{
    ui::BoxLayout* top = widgetLayout();
    if (panelsLayout != nullptr && panelsLayout->parentItem() == nullptr)
        static_cast<ui::VLayout*>(top)->addRow(panelsLayout);
    if (headerPanel != nullptr && headerPanel->layoutItem() == nullptr) {
        // No panel was made: the header has no place.
        delete headerPanel;
        headerPanel = nullptr;
    }
    if (tabCtrl != nullptr) {
        selector = tabCtrl;
        selectorKind = 1;
        selectorMargins = ui::Margins{0, 0, 0, 0};
        if (tabCtrl->layoutItem() == nullptr)
            addTabber(static_cast<ui::VLayout*>(top));
        // An earlier choice of tab is kept; only a strip with no selection starts at the first
        // tab.
        if (tabCtrl->selectedTab() == -1)
            tabCtrl->selectTab(0);
        else
            onTabChanged();
        // The strip reports its selection later; the panels show it now.
        onTabChanged();
    }
    if (isVisible())
        top->reposition();
}

// With -1, the distance from the left edge to the first column that belongs to a tab; with a tab,
// the full width of the panel showing it. At scale 1 with side margins of 5, a caption of 60,
// spacing 4, a shared control of 30 and one of 40 on tab 0: -1 gives 5 + 60 + 4 + 34 = 103, and 0
// gives 10 + 60 + 4 + 34 + 44 - 4 = 148.
int TabPanel::tabWidth(int tab) const
{
    const float s = scaleUIX();
    int w = int(s * margins.left);
    if (tab != -1)
        w += int(s * margins.right);
    if (!panels.empty()) {
        const Panel* first = panels.front();
        w += int(s * first->captionWidth);
        const int d = first->rowLayout != nullptr ? first->rowLayout->pixelSpacing() : 0;
        w += d;
        for (IMidiCtrl* c : first->controls()) {
            const int own = c->gInfo().tab;
            if (own == -1 || own == tab)
                w += d + c->widget()->defaultWidth();
        }
        // Each control was counted with a gap, and the full width ends without one. The offset
        // keeps its last gap, which separates the shared part from the tab's columns.
        if (tab != -1)
            w -= d;
    }
    return w;
}

// Brings the caption, the header and all panels to the strip's current tab. It may run several
// times for one change, as fit, onShow and the key handler call it besides the signal.
void TabPanel::onTabChanged()
{
    if (tabCtrl == nullptr || panels.empty())
        return;
    const int tab = tabCtrl->selectedTab();
    const qv::vector<std::string>& titles = panels.front()->tabTitles;
    if (caption != nullptr && tab >= 0 && std::size_t(tab) < titles.size())
        caption->setText(plainTitle + " - " + titles[std::size_t(tab)]);
    // Looked up before the switch, because the focused control may sit on the tab being left.
    // Afterwards the same panel gets the focus on its first item.
    Panel* focused = focusedPanel();
    if (headerPanel != nullptr)
        headerPanel->selectTab(tab);
    for (Panel* p : panels)
        p->selectTab(tab);
    if (focused != nullptr)
        focused->selectFirstItem(0, 0);
}

void TabPanel::onTabClicked(int button)
{
    // A click on the strip with no panel focused moves the focus into the first one.
    if (focusedPanel() == nullptr && !panels.empty())
        panels.front()->selectFirstItem(0, 0);
    if (button == 2) {
        std::weak_ptr<void> alive = m_alive;
        const int tab = tabCtrl != nullptr ? tabCtrl->selectedTab() : -1;
        // The menu waits until the click has been dealt with. The tab is noted now, since the
        // selection may change in between, and the token is tested because the panel may be gone
        // by then.
        CoreApp::post([this, alive, tab] {
            if (alive.expired())
                return;
            if (MidiApp* app = theMidiApp())
                app->onTabPanelMenu(this, tab);
        });
    }
}

void TabPanel::onShow(bool visible)
{
    AbstractPanel::onShow(visible);
    if (visible)
        onTabChanged();
}

// Alt with 1 to 9 picks a tab, so Alt+3 selects index 2; the key counts as handled even when there
// is no such tab. Other Alt keys stay unhandled, and with Control held as well the key goes to
// processCtrlKey.
void TabPanel::onKeyDown(const KeyEvent& e)
{
    const KeyboardState state;
    if (state.alt() && !state.ctrl()) {
        const int digit = digitOfKey(e.key);
        if (digit >= 1 && digit <= 9) {
            if (tabCtrl != nullptr && digit - 1 < tabCtrl->count()) {
                tabCtrl->selectTab(digit - 1);
                onTabChanged();
            }
            e.handled = true;
        }
        return;
    }
    if (state.ctrl() && processCtrlKey(e.key, state))
        e.handled = true;
}

bool TabPanel::processCtrlKey(int key, const KeyboardState& state)
{
    const int count = static_cast<int>(panels.size());
    if (count == 0)
        return false;
    const int digit = digitOfKey(key);
    if (digit != -1) {
        // Control+1 is the first panel and Control+0 the tenth; Shift adds ten, so Control+Shift+3
        // means index 12. setFocus ignores an index out of range, hence the cap: with 8 panels, 12
        // becomes 7.
        int index = digit == 0 ? 9 : digit - 1;
        if (state.shift())
            index += 10;
        setFocus(std::min(index, count - 1));
        return true;
    }
    const int current = focusedIndex();
    Panel* focused = current == -1 ? nullptr : panels[std::size_t(current)];
    switch (key) {
    case Key::Up:
        // Without a focused panel (-1), Up and Down both start at the first one. At either end the
        // focus stays put instead of wrapping round.
        setFocus(current <= 0 ? 0 : current - 1);
        return true;
    case Key::Down:
        setFocus(current == -1 ? 0 : std::min(current + 1, count - 1));
        return true;
    case Key::Left:
    case Key::Right:
        // Moves within a panel need a focused one; false leaves the key unhandled for others.
        if (focused == nullptr)
            return false;
        focused->nextControl(key == Key::Right);
        return true;
    case Key::Home:
        if (focused == nullptr)
            return false;
        focused->selectFirstItem(0, 0);
        return true;
    case Key::End:
        if (focused == nullptr)
            return false;
        focused->selectLastItem();
        return true;
    default:
        return false;
    }
}

Panel* TabPanel::focusedPanel() const
{
    for (Panel* p : panels)
        if (p->hasFocus())
            return p;
    return nullptr;
}

int TabPanel::focusedIndex() const
{
    Panel* p = focusedPanel();
    const auto it = std::find(panels.begin(), panels.end(), p);
    return p == nullptr || it == panels.end() ? -1 : static_cast<int>(it - panels.begin());
}

// Keeps the column when moving between rows: with item 3 selected in the old panel, item 3 is
// asked for in the new one. Without a focused panel it starts at item 0.
void TabPanel::setFocus(int index)
{
    if (index < 0 || index >= static_cast<int>(panels.size()))
        return;
    Panel* focused = focusedPanel();
    const int position = focused != nullptr ? focused->selectedItemIndex() : 0;
    panels[std::size_t(index)]->selectFirstItem(position, 0);
}

int TabPanel::selectFirstItem(int item, int panel)
{
    if (panel < 0 || panel >= static_cast<int>(panels.size()))
        return -1;
    return panels[std::size_t(panel)]->selectFirstItem(item, 0);
}

// Selects the run of panels between the focused one and the given one, in either direction: focus
// on 4 and a target of 2 select 2, 3 and 4. Without focus the run starts at 0. A panel that is not
// in the list only clears the selection.
void TabPanel::extendSelection(Panel* panel)
{
    clearSelection();
    const auto b = std::find(panels.begin(), panels.end(), panel);
    if (b == panels.end())
        return;
    const int from = std::max(0, focusedIndex());
    const int to = static_cast<int>(b - panels.begin());
    for (int k = std::min(from, to); k <= std::max(from, to); ++k)
        panels[std::size_t(k)]->setSelected(true);
}

void TabPanel::clearSelection()
{
    for (Panel* p : panels)
        p->setSelected(false);
}

qv::vector<int> TabPanel::currentPanels() const
{
    qv::vector<int> out;
    for (std::size_t k = 0; k < panels.size(); ++k)
        if (panels[k]->isSelected())
            out.push_back(static_cast<int>(k));
    // With nothing selected the focused panel stands in, so the result always has an entry. That
    // entry is -1 when no panel has the focus either.
    if (out.empty())
        out.push_back(focusedIndex());
    return out;
}

// Repeats an edit on the control at the same position in the other selected panels; panels with
// too few controls are left out. Only the focused control starts this, so if a sibling's change is
// reported back through onValueChanged, it ends at the first test instead of going round.
void TabPanel::changeSelectedPanels(IMidiCtrl* control, int a, int b)
{
    if (control == nullptr || !control->widget()->isFocused())
        return;
    Panel* own = control->panel();
    if (own == nullptr || !own->isSelected())
        return;
    const auto& list = own->controls();
    const auto at = std::find(list.begin(), list.end(), control);
    if (at == list.end())
        return;
    const std::size_t position = std::size_t(at - list.begin());
    for (Panel* p : panels) {
        if (p == own || !p->isSelected() || position >= p->controls().size())
            continue;
        p->controls()[position]->performValueChange(a, b);
    }
}

void TabPanel::onValueChanged(Panel*, IMidiCtrl* control, int value, int which)
{
    changeSelectedPanels(control, value, which);
}

// Returns the index and area of the panel at the point, or -1. Each area is grown by half the gap
// to cover the space between rows: with a gap of 6, rows at 0-20 and 26-46 become -3 to 23 and 23
// to 49.
std::pair<int, ui::Rect> TabPanel::hitTest(ui::Point point) const
{
    if (panels.empty())
        return {-1, ui::Rect{0, 0, 0, 0}};
    const float gap = float(int(scaleUIX() * float(m_panel_spacing)));
    const float half = float(int(gap / 2));
    const auto grown = [half](ui::Rect r) {
        return ui::Rect{r.x - half, r.y - half, r.width + 2 * half, r.height + 2 * half};
    };
    for (std::size_t k = 0; k < panels.size(); ++k) {
        const ui::Rect r = grown(panels[k]->rect());
        if (r.contains(point))
            return {static_cast<int>(k), r};
    }
    // The space of one more row below the last counts too and returns the number of panels as its
    // index, one past the last.
    ui::Rect last = panels.back()->rect();
    last.y += last.height + gap;
    const ui::Rect slot = grown(last);
    if (slot.contains(point))
        return {static_cast<int>(panels.size()), slot};
    return {-1, ui::Rect{0, 0, 0, 0}};
}

void TabPanel::onLoad()
{
    if (MidiApp* app = theMidiApp())
        app->onPanelLoad(this);
    for (Panel* p : panels)
        p->onLoad();
}

void TabPanel::setGrayed(bool on)
{
    for (Panel* p : panels)
        p->setGrayed(on);
}

void TabPanel::setDeleted(bool on)
{
    for (Panel* p : panels)
        p->setDeleted(on);
}

// Gives each panel an index set derived from the new one and its own position, as when it was
// added. p->iter is stored first, so it is already current when the panel handles the change.
void TabPanel::onIterChanged(const Iter& changed)
{
    if (caption != nullptr && sectionElement != nullptr)
        caption->setText(calcTitle(sectionElement, true));
    for (std::size_t k = 0; k < panels.size(); ++k) {
        Panel* p = panels[k];
        p->iter = Iter(changed, static_cast<int>(k));
        p->onIterChanged(p->iter);
    }
}

void TabPanel::MidiReceive()
{
    for (Panel* p : panels)
        p->MidiReceive();
}

// Nothing is filtered here or in the overloads below: each panel gets every message, incoming or
// sent, with its port.
void TabPanel::onReceive(MidiInPort& port, MidiMessage message)
{
    for (Panel* p : panels)
        p->onReceive(port, message);
}

void TabPanel::onReceive(MidiInPort& port, const Sysex& message)
{
    for (Panel* p : panels)
        p->onReceive(port, message);
}

void TabPanel::onReceive(MidiInPort& port, Patch patch, int channel)
{
    for (Panel* p : panels)
        p->onReceive(port, patch, channel);
}

void TabPanel::onSend(MidiOutPort& port, MidiMessage message)
{
    for (Panel* p : panels)
        p->onSend(port, message);
}

void TabPanel::onSend(MidiOutPort& port, const Sysex& message)
{
    for (Panel* p : panels)
        p->onSend(port, message);
}

void TabPanel::onSend(MidiOutPort& port, Patch patch, int channel)
{
    for (Panel* p : panels)
        p->onSend(port, patch, channel);
}
