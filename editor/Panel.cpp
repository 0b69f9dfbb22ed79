/*
 * Gives editor panels their lifetime rules, layout metrics and titles, and makes a panel the hub
 * between the MIDI device and its controls. Incoming and outgoing traffic is handed to the
 * controls in list order, while their value changes go out as a signal at once and to the
 * application by posted calls. A panel's loop indices decide its title and its controls'
 * addresses, so a new index is passed to the controls before values are requested. Sub-panels hold
 * plain pointers to their parent, and shared life tokens tell them and the posted calls whether
 * the panel still exists.
 */
#include "editor/Panel.h"

#include "audio/SynthDevice.h"
#include "core/CoreApp.h"
#include "core/NoteNames.h"
#include "core/XmlElement.h"
#include "editor/MidiButton.h"
#include "editor/MidiCaptionCtrl.h"
#include "editor/MidiCtrl.h"
#include "editor/MidiDrawbarCtrl.h"
#include "editor/MidiEdit.h"
#include "editor/MidiEgCtrl.h"
#include "editor/MidiKnob.h"
#include "editor/MidiLabel.h"
#include "editor/MidiRange.h"
#include "editor/PanelDescription.h"
#include "editor/PianoCtrl.h"
#include "midi/MidiApp.h"
#include "midi/MidiDevice.h"
#include "midi/MidiPort.h"
#include "ui/Application.h"
#include "ui/DrawableCtrl.h"
#include "ui/Painter.h"
#include "ui/ColorSettings.h"
#include "ui/TabCtrl.h"
#include "ui/Window.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

// ---- AbstractPanel

AbstractPanel::AbstractPanel(ui::Window& window, ui::Direction direction, AbstractPanel* parent)
    : ui::CompositeWidget(window), m_window(&window), m_direction(direction), m_parent(parent)
{
    // Kept beside the plain parent pointer, so that the destructor can tell whether the parent
    // still exists before it touches it.
    if (parent != nullptr)
        m_parentAlive = parent->m_living;
    setWidgetLayout(new ui::VLayout(*this));
    setTabStop(false);
    // Each stack starts with one entry as its default; later overrides are pushed on top and
    // popped again.
    metrics["spacing_x"] = {8};
    metrics["spacing_y"] = {2};
    metrics["colwidth"] = {90};
    metrics["bottom"] = {0};
    metrics["center"] = {0};
}

AbstractPanel::~AbstractPanel()
{
    // The token goes first: sub-panels deleted further down then find it expired and leave this
    // panel's list alone. For a Panel that list is already destroyed by the time this base
    // destructor runs.
    m_living.reset();
    // A sub-panel that goes before its parent leaves the parent's list.
    if (Panel* parent = m_parentAlive.expired() ? nullptr : dynamic_cast<Panel*>(m_parent)) {
        auto& list = parent->childPanels;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    // The contents (sub-panels among them) go before the panel they refer to.
    if (ui::BoxLayout* layout = widgetLayout())
        layout->deleteChildren();
    // A panel that no layout item holds owns its layout.
    if (ui::BoxLayout* layout = widgetLayout(); layout != nullptr && layout->parentItem() == nullptr) {
        // Detached before the delete, so that the widget keeps no pointer to a dead layout.
        setWidgetLayout(nullptr);
        delete layout;
    }
}

MidiDevice* AbstractPanel::descriptionDevice() const
{
    MidiApp* app = theMidiApp();
    return app != nullptr ? app->device() : nullptr;
}

int AbstractPanel::metric(const std::string& name) const
{
    const auto it = metrics.find(name);
    return it == metrics.end() || it->second.empty() ? 0 : it->second.back();
}

void AbstractPanel::setMetric(const std::string& name, int value)
{
    metrics[name].push_back(value);
}

// Pops must pair with pushes. The constructor's default is an ordinary entry, so one pop too many
// removes it and metric() then reads 0.
void AbstractPanel::popMetric(const std::string& name)
{
    auto it = metrics.find(name);
    if (it != metrics.end() && !it->second.empty())
        it->second.pop_back();
}

// Pushes on both stacks and replaces nothing, so undoing it takes a pop of "spacing_x" and one of
// "spacing_y".
void AbstractPanel::setPadding(int x, int y)
{
    setMetric("spacing_x", x);
    setMetric("spacing_y", y);
}

// Since -1 means "keep", a margin of exactly -1 can't be set here. Values are narrowed to 16 bits.
void AbstractPanel::setMargins(int left, int top, int right, int bottom)
{
    if (left != -1)
        margins.left = static_cast<int16_t>(left);
    if (top != -1)
        margins.top = static_cast<int16_t>(top);
    if (right != -1)
        margins.right = static_cast<int16_t>(right);
    if (bottom != -1)
        margins.bottom = static_cast<int16_t>(bottom);
}

// Adds to the current margins, so negative amounts shrink them: a left margin of 9 adjusted by -4
// becomes 5. Here -1 is an ordinary amount, unlike in setMargins.
void AbstractPanel::adjustMargins(int left, int top, int right, int bottom)
{
    margins.left = static_cast<int16_t>(margins.left + left);
    margins.top = static_cast<int16_t>(margins.top + top);
    margins.right = static_cast<int16_t>(margins.right + right);
    margins.bottom = static_cast<int16_t>(margins.bottom + bottom);
}

// Switching ghost on overwrites the margins; switching it off doesn't bring them back, so a caller
// that needs them sets them again.
void AbstractPanel::setGhost(bool on)
{
    ghost = on;
    if (on)
        margins = ui::Margins{0, 0, 0, 0};
}

// The attributes can only switch the flags on. A section without them leaves what was set before.
void AbstractPanel::setupPanel(const XmlElement* element)
{
    if (desc::flag(element, "ghost"))
        setGhost(true);
    if (desc::flag(element, "has_panels"))
        has_panels = true;
}

int AbstractPanel::sectionWidth(const XmlElement* element) const
{
    // The fallback column width is in description sizes too, so both cases go through the same
    // scaling once.
    int w = desc::size(element, "width");
    if (w == -1)
        w = controlWidth();
    return DescriptionSizeToUnits(w);
}

const XmlElement* AbstractPanel::findXmlSection(const std::string& section, const std::string& key,
                                                const std::string& value) const
{
    MidiDevice* dev = descriptionDevice();
    if (dev == nullptr || !dev->xml().root)
        return nullptr;
    // The key is looked up inside the named section, not in the whole description. An empty key
    // asks for the section itself.
    const XmlElement* found = FindNamedElement(dev->xml().root.get(), "section", section);
    if (found == nullptr || key.empty())
        return found;
    return found->findElement("section", key, value);
}

const XmlElement* AbstractPanel::findTemplate(const std::string& name) const
{
    MidiDevice* dev = descriptionDevice();
    if (dev == nullptr || !dev->xml().root || name.empty())
        return nullptr;
    return FindNamedElement(dev->xml().root.get(), "template", name);
}

// Builds the title in a fixed order: choose the "|" part, expand the placeholders in it, then
// append the type suffix. Placeholders are therefore expanded in the chosen part alone.
std::string AbstractPanel::calcTitle(const XmlElement* element, bool suffix) const
{
    std::string title = desc::text(element, "title");
    // Without a last index the text comes back as written, bars and placeholders included, and
    // without a suffix even when one is asked for.
    if (iter.indices.empty() || iter.indices.back() == -1)
        return title;
    const int last = iter.indices.back();
    if (title.find('|') != std::string::npos) {
        // Skips one bar per index step. For "A|B|C" and index 1, start moves to 2 and the next bar
        // is at 3, which gives "B". With index 5 the loop stops at the last bar, so an index past
        // the end takes the last part, "C".
        std::size_t start = 0;
        for (int n = 0; n < last; ++n) {
            const auto bar = title.find('|', start);
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        const auto end = title.find('|', start);
        title = title.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    iter.parseTitle(title);
    if (suffix) {
        const std::string type = desc::text(element, "type");
        if (type == "DrumKey") {
            if (!title.empty())
                title += " - ";
            // Drum key indices count from note 24: index 0 names note 24, the reverse of the "key
            // - 24" in onPianoKey.
            title += "Drum Key " + PrintNote(last + 24);
        } else if (!type.empty()) {
            // Indices count from 0 but are shown from 1, so index 0 of a type "X" adds " - X 1".
            title += " - " + type + " " + std::to_string(last + 1);
        }
    }
    return title;
}

std::string AbstractPanel::title() const
{
    return caption != nullptr ? caption->text() : std::string();
}

void AbstractPanel::setTitle(const std::string& text)
{
    if (caption != nullptr)
        caption->setText(text);
}

void AbstractPanel::setIter(int index)
{
    iter.setTail(index);
    onIterChanged(iter);
}

// Sets one loop level and leaves the others as they are; a negative level is ignored and reports
// no change.
void AbstractPanel::setIter(int level, int index)
{
    if (level < 0)
        return;
    if (std::size_t(level) >= iter.indices.size()) {
        // Levels skipped on the way get index -1 and offset 0, and both lists are grown to the
        // same length. Setting level 2 to 5 on a single index i gives i, -1, 5.
        iter.indices.resize(std::size_t(level) + 1, -1);
        iter.offsets.resize(std::size_t(level) + 1, 0);
    }
    iter.indices[std::size_t(level)] = index;
    onIterChanged(iter);
}

void AbstractPanel::setFullIter(Iter newIter)
{
    iter = std::move(newIter);
    onIterChanged(iter);
}

void AbstractPanel::onIterChanged(const Iter&) {}

// Null both without a parent and with a parent of another kind, so callers can use the result as
// the test.
TabPanel* AbstractPanel::tabPanel() const
{
    return dynamic_cast<TabPanel*>(m_parent);
}

// ---- Panel

Panel::Panel(ui::Window& window, MidiDevice* device, ui::Direction direction, AbstractPanel* parent)
    : AbstractPanel(window, direction, parent), MidiDeviceClient(device)
{
}

Panel::~Panel()
{
    // Done here as well as in the base destructor, because clear() drops the sub-panels while this
    // panel's child list is still in use. They must already see the token expired, or they would
    // edit that list themselves.
    m_living.reset();
    clear();
}

MidiDevice* Panel::descriptionDevice() const
{
    if (MidiDevice* dev = device())
        return dev;
    return AbstractPanel::descriptionDevice();
}

void Panel::setGrayed(bool on)
{
    if (m_grayed == on)
        return;
    m_grayed = on;
    for (IMidiCtrl* c : m_controls)
        c->widget()->invalidate();
}

void Panel::setDeleted(bool on)
{
    if (m_deleted == on)
        return;
    m_deleted = on;
    // Controls marked no_disable keep their state while the panel itself still counts as deleted.
    for (IMidiCtrl* c : m_controls)
        if (!c->gInfo().no_disable)
            c->setDeleted(on);
    invalidate();
}

// Null and already listed controls are ignored, so a repeated call can't make a control receive
// messages twice.
void Panel::addControl(IMidiCtrl* control)
{
    if (control == nullptr || std::find(m_controls.begin(), m_controls.end(), control) != m_controls.end())
        return;
    m_controls.push_back(control);
    // The first control registers the panel with the application, after it has been listed, so
    // hasMidiControls() is already true inside addPanel. A panel that is emptied and filled again
    // comes through here again.
    if (m_controls.size() == 1)
        if (MidiApp* app = theMidiApp())
            app->addPanel(this);
}

void Panel::removeControl(IMidiCtrl* control)
{
    m_controls.erase(std::remove(m_controls.begin(), m_controls.end(), control), m_controls.end());
}

void Panel::onValueChanged(IMidiCtrl* control, int value, int which)
{
    // While loading, the signal is held back along with the posted reports.
    if (loading)
        return;
    valueChanged(control, value, which);
    // The posted calls run later, when the panel may be gone. They hold a weak copy of the token,
    // which expires with the panel and turns the call into nothing.
    std::weak_ptr<void> alive = m_alive;
    CoreApp::post([alive, control, value, which] {
        if (alive.expired())
            return;
        if (MidiApp* app = theMidiApp())
            app->onValueChanged(control, value, which);
    });
    // The parent tab panel gets a post of its own, queued after the application's.
    if (TabPanel* tabs = tabPanel())
        CoreApp::post([alive, tabs, self = this, control, value, which] {
            if (!alive.expired())
                tabs->onValueChanged(self, control, value, which);
        });
}

// Unlike onValueChanged this isn't held back during loading, and a parent tab panel isn't told.
void Panel::onValueUpdated(IMidiCtrl* control, int value, int which)
{
    valueUpdated(control, value, which);
    std::weak_ptr<void> alive = m_alive;
    CoreApp::post([alive, control, value, which] {
        if (alive.expired())
            return;
        if (MidiApp* app = theMidiApp())
            app->onValueUpdated(control, value, which);
    });
}

namespace {
// Iterates over a copy: a control may change the panel's list.
template <class F>
void eachControlOf(const qv::vector<IMidiCtrl*>& controls, F f)
{
    const qv::vector<IMidiCtrl*> copy = controls;
    for (IMidiCtrl* c : copy)
        f(*c);
}

bool contains(const qv::vector<int32_t>& values, int v)
{
    return std::find(values.begin(), values.end(), v) != values.end();
}
} // namespace

// Applies the enable and show rules of controls that name the source by its title or id. With
// enable values 1 and 2, a source value of 2 enables the control and 0 disables it. Only check
// boxes and edit fields can drive rules; other kinds return without effect.
void Panel::changeEnabling(IMidiCtrl* source)
{
    if (source == nullptr)
        return;
    const CommonInfo& from = source->gInfo();
    if (from.title.empty() && from.id.empty())
        return;
    int value;
    bool hasText = false;
    std::string text;
    if (source->type() == ItemType::Check) {
        // A negative check box value counts as 0, so rules written for "off" apply to it.
        value = std::max(0, static_cast<MidiCheckBox*>(source)->value());
    } else if (source->type() == ItemType::Edit) {
        value = static_cast<MidiEdit*>(source)->value();
        text = source->widget()->text();
        hasText = true;
    } else {
        return;
    }
    // An empty key is refused first. Otherwise a control without a rule would match a source whose
    // title or id is empty.
    const auto named = [&](const std::string& key) {
        return !key.empty() && (key == from.title || key == from.id);
    };
    bool relayout = false;
    for (IMidiCtrl* c : m_controls) {
        const CommonInfo& info = c->gInfo();
        if (named(info.enable)) {
            // Prefixes, when given, replace the value list and are tested against the source's
            // text: prefix "Saw" accepts "Saw 2", and one match is enough. A check box supplies no
            // text, so such a control then keeps its enabled state.
            if (info.enable_prefixes.empty()) {
                c->setEnabled(contains(info.enable_values, value));
            } else if (hasText) {
                bool match = false;
                for (const std::string& prefix : info.enable_prefixes)
                    match = match || text.compare(0, prefix.size(), prefix) == 0;
                c->setEnabled(match);
            }
            c->widget()->invalidate();
        }
        if (named(info.show)) {
            // Hide values take precedence and the show values are then not looked at. With a hide
            // value of 0, source value 0 hides the control and 3 shows it.
            const bool show = info.hide_values.empty() ? contains(info.show_values, value)
                                                       : !contains(info.hide_values, value);
            showControl(c, show);
            relayout = true;
        }
    }
    // One reposition after the loop covers all the controls shown or hidden in it.
    if (relayout)
        if (ui::BoxLayout* layout = widgetLayout())
            layout->reposition();
}

void Panel::requestGroup(int group)
{
    MidiDevice* dev = device();
    // Group 0 means "no group", so it can't be requested; nothing is asked either while no model
    // is connected.
    if (group == 0 || dev == nullptr || dev->connectedModel().empty())
        return;
    // The application hears of the request before the first control sends its own.
    if (MidiApp* app = theMidiApp())
        app->onPanelReceive(this);
    eachControlOf(m_controls, [&](IMidiCtrl& c) {
        // With -1 the ungrouped controls are asked too.
        if (group == -1 || (c.gInfo().group != 0 && c.gInfo().group == group))
            c.MidiReceive();
    });
}

int Panel::indexFromTitle(const std::string& title, int kind, int start) const
{
    for (std::size_t k = std::size_t(std::max(0, start)); k < m_controls.size(); ++k) {
        const IMidiCtrl* c = m_controls[k];
        if (kind != -1 && static_cast<int>(c->type()) != kind)
            continue;
        // A control also matches through the title of the one before it, which is how a field is
        // found by its label. With label "Level" at 3 and its edit field at 4, a search of any
        // kind passes over 3 and returns 4. The neighbour is read even when it lies before start.
        const bool match = c->gInfo().title == title || (k > 0 && m_controls[k - 1]->gInfo().title == title);
        if (match && (kind == 0 || c->type() != ItemType::Label))
            return static_cast<int>(k);
    }
    return -1;
}

// Matches the control's own id only; the preceding control isn't considered as it is for titles. A
// negative start counts as 0, and kind 0 lifts the exclusion of labels.
int Panel::indexFromId(const std::string& id, int kind, int start) const
{
    for (std::size_t k = std::size_t(std::max(0, start)); k < m_controls.size(); ++k) {
        const IMidiCtrl* c = m_controls[k];
        if (kind != -1 && static_cast<int>(c->type()) != kind)
            continue;
        if (c->gInfo().id == id && (kind == 0 || c->type() != ItemType::Label))
            return static_cast<int>(k);
    }
    return -1;
}

IMidiCtrl* Panel::itemFromTitle(const std::string& title, int kind, int start) const
{
    const int k = indexFromTitle(title, kind, start);
    return k < 0 ? nullptr : m_controls[std::size_t(k)];
}

void Panel::onLoad()
{
    // The application comes first, so anything it changes in the controls is in place when the
    // check boxes apply their rules.
    if (MidiApp* app = theMidiApp())
        app->onPanelLoad(this);
    const qv::vector<IMidiCtrl*> copy = m_controls;
    for (IMidiCtrl* c : copy)
        if (c->type() == ItemType::Check)
            changeEnabling(c);
}

void Panel::selectTab(int page)
{
    selectedTab = page;
    for (IMidiCtrl* c : m_controls) {
        const int own = c->gInfo().tab;
        // A control with tab -1 belongs to all pages and stays visible whichever is chosen.
        c->widget()->setVisible(page == -1 || own == -1 || own == page);
    }
    // Positions are worked out after the visibilities have been set, so the layout sees the final
    // state of the page.
    if (ui::BoxLayout* layout = widgetLayout())
        layout->reposition();
    invalidate();
}

// Each control gets the full set of indices for its addresses, then the last index alone for its
// launch, -1 when there is none.
void Panel::onIterChanged(const Iter& changed)
{
    const int last = changed.indices.empty() ? -1 : changed.indices.back();
    for (IMidiCtrl* c : m_controls) {
        c->setParamsIter(changed);
        c->setLaunchIter(last);
    }
}

// Replaces the earlier cache. The entries point at the controls themselves, so these must still
// exist when restoreCache() runs. Group 0 caches nothing, because ungrouped controls are taken
// only with -1.
void Panel::cacheGroup(int group)
{
    cache.clear();
    for (IMidiCtrl* c : m_controls) {
        const int g = c->gInfo().group;
        if (group != -1 && (g == 0 || g != group))
            continue;
        switch (c->type()) {
        case ItemType::Check:
            cache.push_back({c, static_cast<MidiCheckBox*>(c)->value(), -1});
            break;
        case ItemType::Edit:
            cache.push_back({c, static_cast<MidiEdit*>(c)->value(), -1});
            break;
        case ItemType::Range:
            // A range stores its low end in value and its high end in the second field;
            // restoreCache() sends them to the two parameters in that order.
            cache.push_back({c, static_cast<MidiRange*>(c)->value(true), static_cast<MidiRange*>(c)->value(false)});
            break;
        case ItemType::PatchEdit:
            // Holds no value: restoreCache() sends nothing for this kind.
            cache.push_back({c, -1, -1});
            break;
        default:
            break;
        }
    }
}

// Sends the cached values straight to the device, past the controls. The cache is kept, so the
// same values can be sent again; without a device nothing happens.
void Panel::restoreCache()
{
    MidiDevice* dev = device();
    if (dev == nullptr)
        return;
    const SendMethod method = static_cast<SendMethod>(0);
    for (const CacheEntry& e : cache) {
        switch (e.control->type()) {
        case ItemType::Check:
            dev->paramChange(static_cast<MidiCheckBox*>(e.control)->info.param, e.value, method);
            break;
        case ItemType::Edit:
            dev->paramChange(static_cast<MidiEdit*>(e.control)->info.param, e.value, method);
            break;
        case ItemType::Range: {
            auto* range = static_cast<MidiRange*>(e.control);
            dev->paramChange(range->info.low, e.value, method);
            dev->paramChange(range->info.high, e.high, method);
            break;
        }
        default:
            break;
        }
    }
}

// The order and the number of entries matter, because isModified() compares the list with
// storedValues. A check box at 1 followed by a range from 10 to 90 gives 1, 10, 90. Kinds not
// named in the switch add nothing.
qv::vector<int> Panel::getValues() const
{
    qv::vector<int> out;
    for (IMidiCtrl* c : m_controls) {
        switch (c->type()) {
        case ItemType::Check:
            out.push_back(static_cast<MidiCheckBox*>(c)->value());
            break;
        case ItemType::Edit:
            out.push_back(static_cast<MidiEdit*>(c)->value());
            break;
        case ItemType::Range:
            out.push_back(static_cast<MidiRange*>(c)->value(true));
            out.push_back(static_cast<MidiRange*>(c)->value(false));
            break;
        default:
            break;
        }
    }
    return out;
}

namespace {
// Iterates over a copy: a control may change the panel's list.
template <class F>
void eachControl(const qv::vector<IMidiCtrl*>& controls, F f)
{
    const qv::vector<IMidiCtrl*> copy = controls;
    for (IMidiCtrl* c : copy)
        f(*c);
}
} // namespace

void Panel::onReceive(MidiInPort& port, MidiMessage message)
{
    // A control added during the round hears only the next message. One taken off the list during
    // it is still called, so it must still exist.
    eachControl(m_controls, [&](IMidiCtrl& c) { c.onReceive(port, message); });
}

void Panel::onReceive(MidiInPort& port, const Sysex& message)
{
    eachControl(m_controls, [&](IMidiCtrl& c) { c.onReceive(port, message); });
}

void Panel::onReceive(MidiInPort& port, Patch patch, int channel)
{
    eachControl(m_controls, [&](IMidiCtrl& c) { c.onReceive(port, patch, channel); });
}

void Panel::onReceive(MidiInPort& port, NrpnMessage message, int channel)
{
    eachControl(m_controls, [&](IMidiCtrl& c) { c.onReceive(port, message, channel); });
}

void Panel::onSend(MidiOutPort& port, MidiMessage message)
{
    eachControl(m_controls, [&](IMidiCtrl& c) { c.onSend(port, message); });
}

void Panel::onSend(MidiOutPort& port, const Sysex& message)
{
    eachControl(m_controls, [&](IMidiCtrl& c) { c.onSend(port, message); });
}

void Panel::onSend(MidiOutPort& port, Patch patch, int channel)
{
    eachControl(m_controls, [&](IMidiCtrl& c) { c.onSend(port, patch, channel); });
}

void Panel::onSend(MidiOutPort& port, NrpnMessage message, int channel)
{
    eachControl(m_controls, [&](IMidiCtrl& c) { c.onSend(port, message, channel); });
}

void Panel::onSynthParamUpdated(int index, int value)
{
    eachControl(m_controls, [&](IMidiCtrl& c) { c.onSynthParamUpdated(index, value); });
}

void Panel::onKey(int key)
{
    eachControl(m_controls, [&](IMidiCtrl& c) { c.onKey(key); });
}

void Panel::resetValues()
{
    eachControl(m_controls, [&](IMidiCtrl& c) { c.resetValues(); });
}

void Panel::MidiReceive()
{
    MidiDevice* dev = device();
    // The connection test covers this panel's own controls only. The child panels are asked in
    // either case, and each makes the same test for its own device.
    if (dev != nullptr && !dev->connectedModel().empty()) {
        if (MidiApp* app = theMidiApp())
            app->onPanelReceive(this);
        eachControl(m_controls, [&](IMidiCtrl& c) { c.MidiReceive(); });
    }
    // A copy again, since a request may change the list of children. Children that aren't a Panel,
    // such as a TabPanel, are passed over.
    const qv::vector<AbstractPanel*> children = childPanels;
    for (AbstractPanel* child : children)
        if (Panel* p = dynamic_cast<Panel*>(child))
            p->MidiReceive();
}

// ---- Selection, focus and lookups

void Panel::setSelected(bool on)
{
    m_selected = on;
    if (caption != nullptr)
        caption->invalidate();
    invalidate();
}

bool Panel::focusable(const IMidiCtrl* control)
{
    const ui::Widget* w = control->widget();
    return w->isVisible() && w->isEnabled() && w->isTabStop();
}

int Panel::selectFirstItem(int start, int)
{
    const int n = static_cast<int>(m_controls.size());
    if (n == 0)
        return -1;
    // start may equal the number of controls; the modulo below then begins at 0. With 4 controls
    // and start 3 the order tried is 3, 0, 1, 2, each once.
    start = std::clamp(start, 0, n);
    for (int k = 0; k < n; ++k) {
        const int i = (start + k) % n;
        if (focusable(m_controls[std::size_t(i)])) {
            m_controls[std::size_t(i)]->widget()->setFocused();
            return i;
        }
    }
    return -1;
}

int Panel::selectLastItem()
{
    for (int i = static_cast<int>(m_controls.size()) - 1; i >= 0; --i)
        if (focusable(m_controls[std::size_t(i)])) {
            m_controls[std::size_t(i)]->widget()->setFocused();
            return i;
        }
    return -1;
}

// Compares the window's focus with the control's own widget, so focus in some other widget of the
// window gives -1.
int Panel::selectedItemIndex() const
{
    const ui::Widget* focus = window().focusWidget();
    if (focus == nullptr)
        return -1;
    for (std::size_t k = 0; k < m_controls.size(); ++k)
        if (m_controls[k]->widget() == focus)
            return static_cast<int>(k);
    return -1;
}

void Panel::nextControl(bool forward)
{
    // The search needs a starting point: when no control of this panel has the focus, nothing
    // moves.
    const int from = selectedItemIndex();
    if (from == -1)
        return;
    const int n = static_cast<int>(m_controls.size());
    // With 5 controls and the focus at 2, forward tries 3 and 4, backward 1 and 0. If none of them
    // qualifies the focus stays where it is.
    for (int i = forward ? from + 1 : from - 1; i >= 0 && i < n; i += forward ? 1 : -1) {
        IMidiCtrl* c = m_controls[std::size_t(i)];
        if (c->type() != ItemType::Label && focusable(c)) {
            c->widget()->setFocused();
            return;
        }
    }
}

AbstractPanel* Panel::getPanel(const std::string& key) const
{
    for (AbstractPanel* p : childPanels)
        if (p->panelKey == key)
            return p;
    return nullptr;
}

// Useful to find a panel by section name whatever its loop index, as the key begins with the name.
// The prefix isn't bound to a whole name: "Osc" also matches "Osc2|0", and an empty prefix matches
// the first child.
AbstractPanel* Panel::getPanelStartingWith(const std::string& prefix) const
{
    for (AbstractPanel* p : childPanels)
        if (p->panelKey.compare(0, prefix.size(), prefix) == 0)
            return p;
    return nullptr;
}

void Panel::setAddressItems(unsigned address, const std::string& items)
{
    for (IMidiCtrl* c : m_controls) {
        if (c->type() != ItemType::Edit)
            continue;
        auto* edit = static_cast<MidiEdit*>(c);
        const MidiParam& p = edit->info.param;
        // An address of -1 marks a parameter without one and is ruled out before the lookup. The
        // comparison is made in 64 bits, so large unsigned addresses don't turn negative.
        if (p.address != -1 && p.lookupAddress() == int64_t(address))
            edit->setItems(items, 0, -1);
    }
}

IMidiCtrl* Panel::itemFromId(const std::string& id, int kind, int start) const
{
    const int k = indexFromId(id, kind, start);
    return k < 0 ? nullptr : m_controls[std::size_t(k)];
}

// ---- Selectors

void Panel::onPianoKey(int key)
{
    auto* keyboard = dynamic_cast<PianoCtrl*>(selector);
    // Ignores the call when the selector isn't a piano or the key lies outside its range, leaving
    // index, title and values as they were.
    if (keyboard == nullptr || key < keyboard->piano.rangeLow || key > keyboard->piano.rangeHigh)
        return;
    // The old key data is cleared before the new key is marked, so the selection moves instead of
    // adding up.
    keyboard->piano.resetKeyData(0);
    if (key < 128)
        keyboard->piano.setKeyData(key, 0, 1);
    keyboard->anchorKey = key;
    keyboard->invalidate();
    // Key 24 is index 0, so key 36 selects index 12. The controls must take the new index before
    // MidiReceive() below, or the requests would go out for the previously selected key.
    iter.setTail(key - 24);
    onIterChanged(iter);
    setTitle(calcTitle(sectionElement, true));
    MidiReceive();
}

void Panel::onTabSelected()
{
    auto* tabs = dynamic_cast<ui::TabCtrl*>(selector);
    if (tabs == nullptr)
        return;
    // The tab number is the loop index as it stands. The order is that of onPianoKey: index,
    // controls, title, then the requests.
    iter.setTail(tabs->selectedTab());
    onIterChanged(iter);
    setTitle(calcTitle(sectionElement, true));
    MidiReceive();
}

// ---- Painting

void AbstractPanel::addTabber(ui::VLayout* top)
{
    if (selector == nullptr || top == nullptr)
        return;
    auto* line = new ui::HLayout(*this);
    line->setMargins(selectorMargins);
    if (selectorKind == 1) {
        line->addExpanded(selector, 1);
    } else {
        // Two spacers of equal stretch share the spare width, which keeps the selector in the
        // middle at its own width.
        line->addExpanded(static_cast<ui::LayoutItem*>(new ui::SpacerItem(window())), 1);
        line->addColumn(selector);
        line->addExpanded(static_cast<ui::LayoutItem*>(new ui::SpacerItem(window())), 1);
    }
    top->addRow(line);
}

void AbstractPanel::draw(ui::Painter& painter, ui::Rect rect)
{
    if (ghost)
        return;
    if (direction() == ui::Horizontal) {
        painter.fillRect(rect, colorSettings().panelColor());
        return;
    }
    // Taken from the selector's current rectangle, so the background follows its height as last
    // laid out; 0 without a selector.
    const int bar = selector != nullptr ? int(selector->rect().height) : 0;
    colorSettings().drawPanel(painter, rect, bar, {});
}
