// The panel loader: reading the description's attributes into control
// descriptions and walking a section into layouts and controls.
#include "audio/SynthDevice.h"
#include "core/CoreApp.h"
#include "core/XmlElement.h"
#include "editor/EditFields.h"
#include "editor/MidiButton.h"
#include "editor/MidiCaptionCtrl.h"
#include "editor/MidiCtrl.h"
#include "editor/MidiDrawbarCtrl.h"
#include "editor/MidiEdit.h"
#include "editor/MidiEgCtrl.h"
#include "editor/MidiKnob.h"
#include "editor/MidiLabel.h"
#include "editor/MidiRange.h"
#include "editor/Panel.h"
#include "editor/PanelDescription.h"
#include "editor/PianoCtrl.h"
#include "midi/BulkDump.h"
#include "midi/MidiApp.h"
#include "midi/MidiPort.h"
#include "midi/MidiDevice.h"
#include "ui/Application.h"
#include "ui/ColorSettings.h"
#include "ui/DrawableCtrl.h"
#include "ui/Painter.h"
#include "ui/TabCtrl.h"
#include "ui/Window.h"

#include <algorithm>
#include <cstdio>

namespace {
// Nested includes deeper than this load nothing.
constexpr int kMaxIncludeDepth = 32;
// Copies a "repeat" makes at most.
constexpr int kMaxRepeat = 256;

// The metrics a section may override for its own subtree. SectionOverrider walks this list, so a
// name missing here is ignored on the element as a metric override.
const char* const kMetricNames[] = {"colwidth", "spacing_x", "spacing_y", "bottom", "center"};

// The stock field factory, which forwards to MakeEditField. It is what fieldFactory() starts with
// and what setFieldFactory falls back to when handed an empty factory.
IMidiCtrl* defaultField(Panel& panel, const std::string& tag, const XmlElement* element, const CommonInfo& common,
                        const Iter& iter)
{
    return MakeEditField(panel, tag, element, common, iter);
}

// Holds the one factory shared by all panels. The function-local static is built on first use, so
// it does not depend on the initialisation order of other globals.
Panel::FieldFactory& fieldFactory()
{
    static Panel::FieldFactory factory = defaultField;
    return factory;
}

// Builds the iterator for an element that opens its own loop level: the outer indices plus the
// element's "iter" value, with "iter_offsets" read as a comma-separated list, so "0,16,32" yields
// three offsets. Callers test hasIterLevel first.
Iter extendedIter(const Iter& indices, const XmlElement* element)
{
    qv::vector<int> offsets;
    for (const std::string& item : SplitDescriptionList(desc::text(element, "iter_offsets"), ','))
        offsets.push_back(ReadDescriptionInt(item));
    return Iter(indices, desc::integer(element, "iter"), offsets);
}

// An "iter" of -1 counts the same as no "iter" at all, so the element then keeps the indices it
// was given.
bool hasIterLevel(const XmlElement* element)
{
    return desc::has(element, "iter") && desc::integer(element, "iter") != -1;
}

// An empty condition is met by whatever flags are passed. Otherwise this is a plain substring
// test, not a comparison of whole words: the condition "ab" is met by the flags "ab" and also by
// "abc".
bool conditionMet(const XmlElement* element, const std::string& flags)
{
    const std::string condition = desc::text(element, "condition");
    return condition.empty() || flags.find(condition) != std::string::npos;
}

// Reads an attribute as text and lets the iterator rewrite it in place, so one description line
// can give a different title, id or rule in each pass of a loop.
std::string expanded(const XmlElement* element, const char* name, const Iter& iter)
{
    std::string text = desc::text(element, name);
    iter.parseTitle(text);
    return text;
}

// "margins" (l;t;r;b) or "margins_x" (l;r) and "margins_y" (t;b).
bool readMargins(const XmlElement* element, ui::Margins& out)
{
    const std::string all = desc::text(element, "margins");
    if (!all.empty()) {
        const auto parts = SplitDescriptionList(all, ';');
        int v[4] = {0, 0, 0, 0};
        // Parts beyond the fourth are dropped, which keeps the index inside v.
        for (std::size_t k = 0; k < parts.size() && k < 4; ++k)
            v[k] = ReadDescriptionSize(parts[k]);
        out = ui::Margins{int16_t(v[0]), int16_t(v[1]), int16_t(v[2]), int16_t(v[3])};
        return true;
    }
    const std::string x = desc::text(element, "margins_x"), y = desc::text(element, "margins_y");
    if (x.empty() && y.empty())
        return false;
    const auto px = SplitDescriptionList(x, ';'), py = SplitDescriptionList(y, ';');
    const auto at = [](const qv::vector<std::string>& p, std::size_t k) {
        return k < p.size() ? int16_t(ReadDescriptionSize(p[k])) : int16_t(0);
    };
    // The two lists are interleaved into left, top, right, bottom order. With "margins_x" of "4;6"
    // and "margins_y" of "2" the result is 4, 2, 6, 0.
    out = ui::Margins{at(px, 0), at(py, 0), at(px, 1), at(py, 1)};
    return true;
}

// Joins the names with "|".
std::string joined(const qv::vector<std::string>& names)
{
    std::string out;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k)
            out += '|';
        out += names[k];
    }
    return out;
}
} // namespace

// ---- SectionLoadGuard

namespace {
// The names of the sections being loaded right now, outermost first. It is one list for the whole
// program because a nested panel loads through a different Panel object, and a cycle can only be
// seen across all of them.
std::vector<std::string>& sectionPath()
{
    static std::vector<std::string> path;
    return path;
}
} // namespace

// Enters the section unless it is already on the path. Loading A, which holds a panel of B, which
// holds a panel of A, leaves the second A un-entered, and loadSubsection then gives up on it
// instead of recursing without end.
SectionLoadGuard::SectionLoadGuard(const std::string& section)
{
    auto& path = sectionPath();
    if (std::find(path.begin(), path.end(), section) != path.end())
        return;
    path.push_back(section);
    m_entered = true;
}

// Only a guard that pushed may pop. Guards live on the stack and end in reverse order, so the last
// name on the path is the one this guard added.
SectionLoadGuard::~SectionLoadGuard()
{
    if (m_entered)
        sectionPath().pop_back();
}

// The nesting level of loadXmlElement, counted across nested panels as well, since they all
// recurse through the same static value.
int& SectionLoadGuard::depth()
{
    static int value = 0;
    return value;
}

// ---- SectionOverrider

Panel::SectionOverrider::SectionOverrider(AbstractPanel& panel, const XmlElement* element) : m_panel(panel)
{
    for (const char* name : kMetricNames) {
        if (!desc::has(element, name))
            continue;
        // A size of -1 means the metric is inherited: nothing is pushed, so nothing may be popped
        // for that name later.
        const int value = desc::size(element, name);
        if (value == -1)
            continue;
        m_panel.setMetric(name, value);
        m_pushed[name] = true;
    }
}

Panel::SectionOverrider::~SectionOverrider()
{
    for (const auto& [name, pushed] : m_pushed)
        if (pushed)
            m_panel.popMetric(name);
}

// Ends one override early, before the object goes out of scope. Clearing the mark is what stops
// the destructor from popping the same metric a second time, which would remove a value pushed by
// an enclosing section.
void Panel::SectionOverrider::restore(const std::string& name)
{
    auto it = m_pushed.find(name);
    if (it != m_pushed.end() && it->second) {
        m_panel.popMetric(name);
        it->second = false;
    }
}

// ---- Reading descriptions

Panel::FieldFactory Panel::setFieldFactory(FieldFactory factory)
{
    FieldFactory previous = std::move(fieldFactory());
    fieldFactory() = factory ? std::move(factory) : FieldFactory(defaultField);
    return previous;
}

// Fills the attributes that controls have in common. Title, id, tip, description and the enable
// and show rules go through the iterator; the others are taken literally. Sizes for width and
// height are converted to units here, so later code must not convert them again.
void Panel::readCommon(const XmlElement* e, CommonInfo& info, const Iter& indices)
{
    info.title = expanded(e, "title", indices);
    info.multi_title = desc::text(e, "multi_title");
    info.id = expanded(e, "id", indices);
    info.tip = expanded(e, "tip", indices);
    info.description = expanded(e, "description", indices);
    info.setKey(desc::text(e, "key"));
    // Without a width of its own the control takes the panel's current control width, while height
    // has no such fallback.
    info.width = DescriptionSizeToUnits(desc::has(e, "width") ? desc::size(e, "width") : controlWidth());
    info.height = DescriptionSizeToUnits(desc::size(e, "height"));
    info.launch.colwidth = desc::size(e, "colwidth");
    info.rows = desc::size(e, "rows");
    info.expand_x = desc::flag(e, "expand_x");
    info.expand_y = desc::flag(e, "expand_y");
    info.bold = desc::flag(e, "bold");
    // "bottom" and "center" can be set on an enclosing section as metrics. The control's own
    // attribute wins, even when it switches the setting off.
    info.bottom = desc::has(e, "bottom") ? desc::flag(e, "bottom") : metric("bottom") != 0;
    info.center = desc::has(e, "center") ? desc::flag(e, "center") : metric("center") != 0;
    info.ralign = desc::flag(e, "ralign");
    info.use = desc::flag(e, "use");
    info.launch.modal = desc::flag(e, "modal");
    info.right_click = desc::flag(e, "right_click");
    info.no_title = desc::flag(e, "no_title");
    info.no_disable = desc::flag(e, "no_disable");
    info.initially_deleted = desc::flag(e, "initially_deleted");
    info.initially_hidden = desc::flag(e, "initially_hidden");
    info.request = desc::integer(e, "request");
    info.group = desc::integer(e, "group");
    info.group_cache = desc::integer(e, "group_cache");
    info.launch.section = desc::text(e, "section");
    info.launch.subsection = desc::text(e, "subsection");
    info.launch.flag = desc::text(e, "flag");
    info.launch.address_offset = desc::integer(e, "address_offset");
    info.launch.dump = dump;
    info.launch.colorSettingsId = window().colorSettingsId();
    info.index = desc::integer(e, "index");
    info.enable = expanded(e, "enable", indices);
    info.enable_values = parse_values(desc::text(e, "enable_values"));
    info.enable_prefixes = SplitDescriptionList(desc::text(e, "enable_prefixes"), '|');
    info.show = expanded(e, "show", indices);
    info.show_values = parse_values(desc::text(e, "show_values"));
    info.hide_values = parse_values(desc::text(e, "hide_values"));
    // Must come after the enable, show and hide lists are read, because it works on what they left
    // in info.
    info.settleRuleValues();
    // The indices for whatever this control launches: extended by the control's own "iter" level
    // if it has one, otherwise those of the surrounding loop.
    info.launch.launchIter = hasIterLevel(e) ? extendedIter(indices, e) : indices;
    // The page is the index of the latest "tab" element met so far. Before the first one the list
    // is empty and the result is -1, meaning no page; after two tabs it is 1. Controls that follow
    // a closed "tab" element still count to that page.
    info.tab = static_cast<int32_t>(tabTitles.size()) - 1;
}

// Reads the parameter side of a control: address, channel, bit field, and value range. The order
// matters: the description's values come first, a named synth parameter then replaces some of
// them, and only the final items, min and max go to loadItems or to the fallback range.
void Panel::readParam(const XmlElement* e, ParamInfo& p, const Iter& indices)
{
    const int size = desc::present(e, "size", 1);
    const bool nibbles = desc::flag(e, "nibbles");
    std::string address = desc::text(e, "address");
    // "-1" is the written form of "no address". It is turned into an empty template so that the
    // test on addressTemplate further down can still supply an indexed address.
    if (address == "-1")
        address.clear();
    // Assigns only the MidiParam base part; the fields that ParamInfo adds are filled one by one
    // below.
    static_cast<MidiParam&>(p) = MidiParam(address, indices, static_cast<uint8_t>(size), nibbles);
    const std::string channel = desc::text(e, "channel");
    // The channel may be an expression over the loop indices, so it is tried as an address first.
    // If that gives -1, the attribute is read as a one-based number and stored zero-based: 10
    // becomes 9.
    int ch = channel.empty() ? -1 : indices.parseAddress(channel);
    if (ch == -1)
        ch = desc::integer(e, "channel") - 1;
    p.channel = static_cast<int8_t>(ch);
    // The stored type is a signed byte, so the fallback of 255 ends up as -1, which marks the
    // absence of a controller. Controller numbers 0 to 127 pass through unchanged.
    p.controller = static_cast<int8_t>(desc::present(e, "controller", 255) & 0xFF);
    p.nrpn = static_cast<int16_t>(desc::present(e, "nrpn", -1));
    p.reverse = desc::flag(e, "reverse");
    p.point = desc::flag(e, "point");
    p.note = desc::flag(e, "note");
    p.velocity = desc::flag(e, "velocity");
    p.cat_sep = e != nullptr ? e->charAttribute("cat_sep") : 0;
    p.type = desc::text(e, "type");
    p.prefix = desc::text(e, "prefix");
    p.metric = desc::text(e, "metric");
    p.delta = desc::integer(e, "delta");
    p.numbers = desc::integer(e, "numbers");
    p.color_provider = desc::text(e, "color_provider");
    p.multi = desc::present(e, "multi", 1);
    p.divide = desc::present(e, "divide", 1);
    p.offset = desc::integer(e, "offset");
    const std::string bit = desc::text(e, "bit");
    // The bit position may also depend on the loop indices. An empty text and "-1" both mean that
    // the parameter uses the whole value.
    p.bit = bit.empty() || bit == "-1" ? -1 : indices.parseAddress(bit);
    p.bits = desc::integer(e, "bits");
    // A bit position without a width means a single bit.
    if (p.bit != -1 && p.bits == 0)
        p.bits = 1;
    p.inv = desc::flag(e, "inv");
    p.defaultValue = desc::has(e, "default") ? desc::autoInteger(e, "default") : -1;
    int min = desc::autoInteger(e, "min");
    bool maxPresent = desc::has(e, "max");
    int max = maxPresent ? desc::autoInteger(e, "max") : -1;
    std::string items = desc::text(e, "items");
    const std::string name = desc::text(e, "param");
    // A "param" name ties the control to a parameter of the built-in synth device, and applies
    // only if the application has such a device and the name is known to it. Its default, range,
    // offset and unit then replace what the description said; its value names are used only if the
    // description has no "items".
    if (!name.empty())
        if (SynthApp* app = dynamic_cast<SynthApp*>(theMidiApp()); app != nullptr && app->SynthDeviceOwner::device)
            if (const AtomicParam* sp = app->SynthDeviceOwner::device->paramNamed(name)) {
                p.synthParam = sp->index;
                p.defaultValue = sp->defaultValue;
                min = sp->min;
                max = sp->max;
                // Marks the maximum as known, so that the code below uses it instead of passing -1
                // or deriving one from the size.
                maxPresent = true;
                p.offset = sp->offset;
                p.metric = sp->unit;
                if (items.empty())
                    items = joined(sp->values);
            }
    const int index = desc::integer(e, "index");
    MidiDevice* dev = device();
    if (dev != nullptr) {
        // With a device at hand, the items and range are resolved by loadItems. A maximum of -1
        // tells it that the description gave none.
        p.loadItems(*dev, items, min, maxPresent ? max : -1);
        // An "index" supplies the address only as a last resort: the description must have given
        // no address, the panel must have an item base, and the index must not be -1.
        if (p.addressTemplate.empty() && addressItemsBase != -1 && index != -1)
            p.parseIndexedAddress(*dev, static_cast<unsigned>(addressItemsBase), index);
    } else {
        p.min = min;
        if (!maxPresent) {
            // Without a device and a stated maximum, the range follows from the number of data
            // bits, 4 per byte for nibbles and 7 otherwise. One plain byte gives 127 and two
            // nibbles give 255. Five plain bytes would be 35 bits; the cap of 31 keeps the result
            // at 2147483647, which still fits an int.
            const int bitCount = std::min(31, int(p.size) * (nibbles ? 4 : 7));
            max = static_cast<int>((int64_t(1) << bitCount) - 1);
        }
        p.max = max;
    }
}

// Combines the common part, already read by the caller, with the parameter and the attributes of
// value fields. The element may be null, hence the test before its tag is used.
EditInfo Panel::readEditInfo(const XmlElement* e, const CommonInfo& common, const Iter& indices)
{
    EditInfo info;
    static_cast<CommonInfo&>(info) = common;
    readParam(e, info.param, indices);
    info.combo = e != nullptr && e->tag == "combo";
    info.radio = desc::flag(e, "radio");
    info.radio_rows = desc::has(e, "radio_rows") ? desc::size(e, "radio_rows") : 1;
    info.tempo = desc::flag(e, "tempo");
    // A tempo field has a fixed tip, which replaces one given in the description.
    if (info.tempo)
        info.tip = "Tap Tempo (Enter)";
    info.piano = desc::flag(e, "piano");
    info.image = desc::text(e, "image");
    const std::string address2 = desc::text(e, "address2");
    if (!address2.empty() && address2 != "-1") {
        // The second parameter starts as a full copy of the first, so it shares size, range and
        // items and differs only in its address. It must therefore be copied after readParam has
        // finished.
        info.param2 = info.param;
        info.param2.addressTemplate = address2;
        info.param2.address = indices.parseAddress(address2);
    }
    return info;
}

// ---- The walk

void Panel::clear()
{
    if (MidiApp* app = theMidiApp()) {
        app->onPanelUnload(this);
        app->removePanel(this);
    }
    // Replacing the token expires the weak references that selector callbacks took from the old
    // one, so a late click or tab change from the previous content does nothing.
    m_alive = std::make_shared<int>(0);
    m_controls.clear();
    m_controls.reserve(16);
    childPanels.clear();
    caption = nullptr;
    rowLayout = nullptr;
    sectionElement = nullptr;
    if (ui::BoxLayout* layout = widgetLayout()) {
        layout->deleteChildren();
        layout->setMargins(ui::Margins{0, 0, 0, 0});
    }
    // The hovered widget may be one of those just deleted, so the window must not keep pointing at
    // it.
    if (window().hoverWidget() != nullptr)
        window().setHoverWidget(nullptr);
    selector = nullptr;
    selectorKind = 0;
    selectorMargins = ui::Margins{0, 0, 0, 0};
    tabTitles.clear();
    iter.indices.clear();
    iter.offsets.clear();
    panelKey.clear();
}

// Clears the panel, takes over the indices and builds panelKey from section, indices and item
// base. Section "Part" with indices 2 and 5 and base 0x1200 gives "Part|2|5|001200". The indices
// passed in must not be the panel's own iter, because clear() empties that before the copy is
// made.
void Panel::initPanel(const std::string& section, const std::string&, const Iter& indices)
{
    clear();
    iter = indices;
    std::string key = section;
    const auto append = [&key](const std::string& part) {
        // An empty section name leaves no leading separator.
        if (!key.empty())
            key += '|';
        key += part;
    };
    for (int index : iter.indices)
        append(std::to_string(index));
    if (addressItemsBase != -1) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(addressItemsBase));
        append(hex);
    }
    panelKey = key;
}

bool Panel::loadSection(const std::string& section, const Iter& indices, const std::string& flags)
{
    return loadSubsection(section, std::string(), std::string(), indices, flags);
}

// Loads a section found by name and, optionally, by a key and value. The panel is cleared before
// anything can fail, so a false result, from a cycle or an unknown section, leaves it empty rather
// than with its former content.
bool Panel::loadSubsection(const std::string& section, const std::string& key, const std::string& value,
                           const Iter& indices, const std::string& flags)
{
    initPanel(section, std::string(), indices);
    const SectionLoadGuard loading(section);
    if (!loading.entered())
        return false;
    const XmlElement* element = findXmlSection(section, key, value);
    if (element == nullptr)
        return false;
    ui::VLayout* column = static_cast<ui::VLayout*>(widgetLayout());
    // The null row is what tells loadSectionElement that it deals with the top section.
    loadXmlElement(column, nullptr, element, flags, indices);
    fit();
    // The dump is replayed last, once the controls exist and fit() has registered the panel with
    // the application.
    if (dump != nullptr)
        readDump();
    return true;
}

// Loads an element the caller already holds. Unlike loadSubsection it does no lookup and does not
// enter the section on the shared path, so this call itself takes no part in the cycle check.
void Panel::loadElement(const std::string& section, const XmlElement* element, const Iter& indices,
                        const std::string& flags)
{
    initPanel(section, std::string(), indices);
    ui::VLayout* column = static_cast<ui::VLayout*>(widgetLayout());
    loadXmlElement(column, nullptr, element, flags, indices);
    fit();
    if (dump != nullptr)
        readDump();
}

// Chooses the layout that takes the next item. A horizontal panel puts everything into one row,
// made on first need and attached to the panel later by fit(). A vertical one prefers the column
// and falls back to the row, so the result is null if both are.
ui::BoxLayout* Panel::receiver(ui::VLayout* column, ui::HLayout* row)
{
    if (direction() == ui::Horizontal) {
        if (rowLayout == nullptr)
            rowLayout = new ui::HLayout(*this);
        rowLayout->setSpacing(2);
        return rowLayout;
    }
    return column != nullptr ? static_cast<ui::BoxLayout*>(column) : static_cast<ui::BoxLayout*>(row);
}

// Dispatches one element by its tag and recurses into its children. The column is passed by
// reference because a "col" closes the current one and starts another; the caller then goes on
// with the new pointer. A tag that is not recognised loads nothing, its children included.
void Panel::loadXmlElement(ui::VLayout*& column, ui::HLayout* row, const XmlElement* element,
                           const std::string& flags, const Iter& indices)
{
    // The limit works out at 128 levels already open. It bounds nesting of all kinds, beyond the
    // separate limit on includes.
    if (element == nullptr || SectionLoadGuard::depth() > 4 * kMaxIncludeDepth)
        return;
    // Counts the level down again on each way out, including the early returns in the branches
    // below.
    struct DepthGuard
    {
        int& d;
        explicit DepthGuard(int& depth) : d(depth) { ++d; }
        ~DepthGuard() { --d; }
    } guard(SectionLoadGuard::depth());
    const std::string& tag = element->tag;
    const auto children = [&](const std::string& f, const Iter& it) {
        for (const XmlElement* child : element->children)
            loadXmlElement(column, row, child, f, it);
    };
    if (tag == "tab") {
        // The title is added before the children load, because readCommon derives each control's
        // page from the number of titles so far.
        tabTitles.push_back(element->attribute("title"));
        SectionOverrider overrider(*this, element);
        children(flags, indices);
    } else if (tag == "repeat") {
        // A wild count loads at most kMaxRepeat copies.
        const int count = std::min(desc::integer(element, "count"), kMaxRepeat);
        // Each pass adds a loop level whose index is the pass number, so a count of 3 loads the
        // children with 0, 1 and 2. A count of zero or less loads nothing.
        for (int i = 0; i < count; ++i)
            children(flags, Iter(indices, i));
    } else if (tag == "include") {
        const XmlElement* tpl = findTemplate(desc::text(element, "template"));
        // A template that is already being expanded is skipped, which breaks cycles between
        // templates. Using the same template twice side by side is fine, since it is popped after
        // each use.
        if (tpl == nullptr || int(m_including.size()) >= kMaxIncludeDepth ||
            std::find(m_including.begin(), m_including.end(), tpl) != m_including.end())
            return;
        // A flag on the include replaces the inherited flags for the template's content; it is not
        // added to them.
        const std::string own = desc::text(element, "flag");
        m_including.push_back(tpl);
        for (const XmlElement* child : tpl->children)
            loadXmlElement(column, row, child, own.empty() ? flags : own, indices);
        m_including.pop_back();
    } else if (tag == "template") {
        children(flags, indices);
    } else if (tag == "section") {
        loadSectionElement(column, row, element, flags, indices);
    } else if (tag == "panel") {
        loadPanelElement(receiver(column, row), element, flags, indices);
    } else if (tag == "col") {
        // Columns make sense only where a column is being filled. A one-row section passes a null
        // column and a horizontal panel has a single row, so there the tag does nothing.
        if (direction() == ui::Horizontal || column == nullptr)
            return;
        CommonInfo common;
        readCommon(element, common, indices);
        const int width = desc::size(element, "width");
        ui::VLayout* finished = column;
        // The width of a "col" becomes the right margin of the column it ends, that is, the gap
        // before the next one. This happens even when the column is still empty and is kept.
        if (width > 0) {
            ui::Margins m = finished->margins();
            m.right = static_cast<int16_t>(width);
            finished->setMargins(m);
        }
        if (finished->children().empty()) {
            // Nothing in it yet: keep the column (a "col" right after another
            // makes none).
            return;
        }
        // add_column takes over the finished column and may delete it, so the reference has to be
        // pointed at a fresh column straight afterwards.
        add_column(this, row, finished, desc::flag(element, "expand_x"), common.center && !common.expand_y);
        column = new ui::VLayout(*this, metric("spacing_y"));
    } else if (tag == "piano") {
        makePiano();
    } else if (tag == "tabber") {
        makeTabber(element);
    } else {
        static const char* const kControls[] = {"label", "header", "br", "p", "sep", "button", "edit", "combo",
                                                "knob", "range", "string", "patch", "check", "eg", "drawbar",
                                                "file", "custom"};
        if (std::find_if(std::begin(kControls), std::end(kControls), [&](const char* t) { return tag == t; }) !=
            std::end(kControls))
            loadControl(column, row, element, flags, indices);
    }
}

namespace {
// Paints a nested section's frame with the panel colour.
void paintFrame(Panel* panel, ui::Widget* frame, ui::Painter& painter, ui::Rect r)
{
    if (r.width <= 0 || r.height <= 0)
        return;
    const int theme = Application::instance() != nullptr ? int(Application::instance()->theme()) : 0;
    const Color colour = frame->colorSettings().panelColor();
    if (theme == 0)
        painter.fillRect(r, colour);
    else
        painter.fillRoundedRect(r, float(theme == 3 ? 3.0 * panel->scaleUIX() : 1.4 * panel->scaleUIX()), colour);
}
} // namespace

// Lays out one section in one of three ways: into the single row of a horizontal panel, as a bare
// row when marked "horizontal", or as a heading with a frame of columns below it. A null row
// identifies the top section, which also sets up the panel, its caption and its margins.
void Panel::loadSectionElement(ui::VLayout*& column, ui::HLayout* row, const XmlElement* element,
                               const std::string& flags, const Iter& indices)
{
    const bool top = row == nullptr;
    if (top)
        setupPanel(element);
    // Stays alive until the function returns, so the section's metrics reach all its children and
    // are gone for its siblings.
    SectionOverrider overrider(*this, element);
    std::string heading = calcTitle(element, true);

    if (direction() == ui::Horizontal) {
        auto* cap = new MidiCaptionCtrl(this);
        cap->draggable = desc::flag(element, "draggable");
        cap->setText(heading);
        caption = cap;
        // The cast holds because receiver() returns rowLayout, an HLayout, whenever the direction
        // is horizontal.
        static_cast<ui::HLayout*>(receiver(column, row))->addFixedWithSize(cap, captionWidth, 22);
        for (const XmlElement* child : element->children)
            loadXmlElement(column, row, child, flags, indices);
        return;
    }

    if (desc::flag(element, "horizontal")) {
        auto* line = new ui::HLayout(*this, metric("spacing_x"));
        // The children get a null column, so controls fall through to the row in receiver() and a
        // "col" among them is ignored.
        ui::VLayout* none = nullptr;
        for (const XmlElement* child : element->children)
            loadXmlElement(none, line, child, flags, indices);
        const int width = sectionWidth(element);
        if (column != nullptr) {
            if (width > 0)
                column->addRowWithWidth(line, width);
            else
                column->addRow(line);
        } else if (row != nullptr) {
            row->addColumn(line);
        } else {
            // With no layout to own it, the row has to be freed here.
            delete line;
        }
        return;
    }

    auto* titles = new ui::VLayout(*this);
    if (top) {
        sectionElement = element;
        if (hasIterLevel(element)) {
            // The top section's own loop level is added to the panel's iter, and the heading is
            // worked out again because the first one was made with the shorter index list.
            iter = extendedIter(iter, element);
            heading = calcTitle(element, true);
        }
        auto* cap = new MidiCaptionCtrl(this);
        cap->setText(heading);
        caption = cap;
        plainTitle = calcTitle(element, false);
        titles->addRow(cap);
    } else if (!heading.empty() && conditionMet(element, flags)) {
        // With "check" the heading is itself a control with a parameter. In both cases the control
        // is registered with the one-argument addControl and placed in titles by hand. A condition
        // that is not met drops only the heading; the section's children still load.
        if (desc::flag(element, "check")) {
            CheckInfo info;
            readCommon(element, info, indices);
            readParam(element, info.param, indices);
            info.title = heading;
            info.bold = true;
            info.width = controlWidth();
            info.caption = true;
            info.invert = desc::flag(element, "invert");
            auto* box = new MidiCheckBox(window(), this, info);
            Panel::addControl(static_cast<IMidiCtrl*>(box));
            titles->addRow(static_cast<ui::Widget*>(box));
        } else {
            LabelInfo info;
            readCommon(element, info, indices);
            info.title = heading;
            info.bold = true;
            info.header = true;
            info.width = controlWidth();
            auto* label = new MidiLabel(window(), this, info);
            Panel::addControl(static_cast<IMidiCtrl*>(label));
            titles->addRow(static_cast<ui::Widget*>(label));
        }
    }
    // The heading goes in before the frame, which puts it above the frame in a column and to its
    // left in a row.
    if (column != nullptr)
        column->addRow(titles);
    else if (row != nullptr)
        row->addColumn(titles);
    else
        delete titles;

    auto* frameLayout = new ui::HLayout(*this, metric("spacing_x"));
    auto* frame = new ui::DrawableCtrl<ui::CompositeWidget>(window());
    frame->setWidgetLayout(frameLayout);
    if (!top) {
        const std::string title = heading;
        // The title is captured by value since the local is gone by the time of painting. The
        // frame is painted only when the panel has a caption, the section has a title, and the
        // panel is not a ghost without sub-panels.
        frame->setDrawFunction([this, frame, title](ui::Painter& painter, ui::Rect r) {
            if (caption != nullptr && !title.empty() && (!ghost || has_panels))
                paintFrame(this, frame, painter, r);
        });
    } else {
        rowLayout = frameLayout;
    }
    ui::Margins m{0, 0, 0, 0};
    // The top section's margins are stored in the panel before the children load, because
    // makeTabber reads margins.left. If the element gives none, the panel's existing margins are
    // applied to the top frame.
    if (readMargins(element, m)) {
        frameLayout->setMargins(m);
        if (top)
            margins = m;
    } else if (top) {
        frameLayout->setMargins(margins);
    }
    // Columns are collected in frameLayout. Each "col" met among the children moves the finished
    // one there and changes inner, so after the loop inner is the last column and still has to be
    // added.
    ui::VLayout* inner = new ui::VLayout(*this, metric("spacing_y"));
    // The top section's own loop level reaches its controls.
    const Iter& childIter = top ? iter : indices;
    for (const XmlElement* child : element->children)
        loadXmlElement(inner, frameLayout, child, flags, childIter);
    add_column(this, frameLayout, inner, desc::flag(element, "expand_x"), false);

    const int width = sectionWidth(element);
    ui::BoxLayout* target = column != nullptr ? static_cast<ui::BoxLayout*>(column) : row;
    if (target == nullptr) {
        // Deleting the frame is the only option when neither a column nor a row can take it over.
        delete frame;
        return;
    }
    if (column != nullptr) {
        if (desc::flag(element, "expand_y"))
            column->addExpanded(frame, 1);
        else if (width > 0)
            column->addRowWithWidth(frame, width);
        else
            column->addRow(frame);
    } else {
        // A framed section straight inside a one-row section: into the row.
        if (width > 0)
            row->addFixedWithSize(frame, width, ui::dyn_height(frame));
        else
            row->addColumn(frame);
    }
}

// Creates a nested panel or tab panel, loads its section and places it in the layout. Nested
// panels are vertical. The flag on the element replaces the inherited flags, and its own "iter"
// level extends the indices.
void Panel::loadPanelElement(ui::BoxLayout* layout, const XmlElement* element, const std::string& flags,
                             const Iter& indices)
{
    AbstractPanel* sub = nullptr;
    Panel* asPanel = nullptr;
    if (desc::flag(element, "tab")) {
        sub = new TabPanel(window(), ui::Vertical, this);
    } else {
        asPanel = new Panel(window(), device(), ui::Vertical, this);
        sub = asPanel;
    }
    sub->setupPanel(element);
    sub->setParentPanel(this);
    childPanels.push_back(sub);
    const std::string own = desc::text(element, "flag");
    const Iter subIter = hasIterLevel(element) ? extendedIter(indices, element) : indices;
    if (asPanel != nullptr) {
        // The nested panel inherits the list of templates being expanded, so a template that
        // reaches itself through a panel is still caught. The list is needed only during the load
        // and is emptied afterwards.
        asPanel->m_including = m_including;
        asPanel->loadSection(desc::text(element, "section"), subIter, own.empty() ? flags : own);
        asPanel->m_including.clear();
    } else if (TabPanel* tabs = static_cast<TabPanel*>(sub)) {
        // The dump is handed over before the load starts, so it is in place while the tab panel
        // reads its section.
        tabs->dump = dump;
        tabs->loadSection(desc::text(element, "section"), subIter, own.empty() ? flags : own);
    }
    if (MidiApp* app = theMidiApp())
        app->onPanelLoad(sub);
    if (desc::flag(element, "initially_hidden"))
        sub->setVisible(false);
    place_item("panel", layout, sub, desc::flag(element, "expand_x"), desc::flag(element, "expand_y"), window(),
               desc::text(element, "align"));
}

// Makes the separate title of a control that does not draw one itself. The control's height is
// reset to 0 because it does not apply to the label, and a centred title expands so that it has
// the full width to be centred in.
void Panel::titleLabel(ui::BoxLayout* layout, const XmlElement* element, const CommonInfo& common)
{
    if (common.title.empty() || common.no_title)
        return;
    LabelInfo info;
    static_cast<CommonInfo&>(info) = common;
    info.height = 0;
    info.bold = desc::flag(element, "header");
    if (common.center)
        info.expand_x = true;
    createLabel(layout, info);
}

// Builds one control from its element. Labels, spacers and custom controls are finished early; the
// rest share the tail, where the control is added and its title is placed before it or, with
// "bottom", after it.
void Panel::loadControl(ui::VLayout*& column, ui::HLayout* row, const XmlElement* element, const std::string& flags,
                        const Iter& indices)
{
    if (!conditionMet(element, flags))
        return;
    const std::string& tag = element->tag;
    ui::BoxLayout* layout = receiver(column, row);
    CommonInfo common;
    readCommon(element, common, indices);
    if (tag == "p") {
        // A paragraph is two empty labels in a row, where "br" makes just one.
        LabelInfo a;
        a.width = 1;
        createLabel(layout, a);
        createLabel(layout, a);
        return;
    }
    if (tag == "label" || tag == "header" || tag == "br" || tag == "sep") {
        LabelInfo info;
        static_cast<CommonInfo&>(info) = common;
        if (tag == "header") {
            info.bold = true;
            info.header = true;
        } else if (tag == "br") {
            info.width = 1;
        } else if (tag == "sep") {
            // The single space is more than padding: createLabel lets exactly this title through
            // in a horizontal panel, where other labels are dropped. The line is 2 narrower than
            // the control width but at least 1.
            info.title = " ";
            info.width = std::max(1, common.width - 2);
            info.height = 1;
        }
        createLabel(layout, info);
        return;
    }
    if (tag == "custom") {
        if (MidiApp* app = theMidiApp())
            app->addCustomCtrl(this, layout, element, common);
        return;
    }
    // These kinds get a separate title label. A check box is included only when centred.
    const bool titled = tag == "string" || tag == "edit" || tag == "eg" || tag == "combo" || tag == "range" ||
                        tag == "patch" || tag == "file" || (tag == "check" && common.center);
    if (titled && !common.bottom)
        titleLabel(layout, element, common);

    IMidiCtrl* control = nullptr;
    ui::Window& w = window();
    if (tag == "button") {
        ButtonInfo info;
        static_cast<CommonInfo&>(info) = common;
        readParam(element, info.param, indices);
        info.value = desc::integer(element, "value");
        info.flat = desc::flag(element, "flat");
        info.icon = desc::text(element, "icon");
        info.icon_size = desc::size(element, "icon_size");
        control = new MidiButton(w, this, info);
    } else if (tag == "knob") {
        KnobInfo info;
        static_cast<CommonInfo&>(info) = common;
        readParam(element, info.param, indices);
        info.spot = desc::flag(element, "spot");
        info.spacing_y = metric("spacing_y");
        info.value_title = desc::integer(element, "value_title");
        // A knob with a width but no height gets a height of 0.78 times the width, rounded down:
        // 50 gives 39.
        if (info.width > 0 && info.height == 0)
            info.height = static_cast<int>(double(info.width) * 0.78);
        control = new MidiKnob(w, this, info);
    } else if (tag == "range") {
        RangeInfo info;
        static_cast<CommonInfo&>(info) = common;
        ParamInfo base;
        readParam(element, base, indices);
        // Both ends start from the same parameter and so share range, size and channel. The loop
        // then gives each its own address from "low" or "high"; an empty text or "-1" means that
        // end has none.
        info.low = base;
        info.high = base;
        for (auto [name, param] : {std::pair{"low", &info.low}, std::pair{"high", &info.high}}) {
            const std::string a = desc::text(element, name);
            param->addressTemplate = a == "-1" ? std::string() : a;
            param->address = param->addressTemplate.empty() ? -1 : indices.parseAddress(a);
        }
        info.piano = desc::flag(element, "piano");
        info.no_reverse = desc::flag(element, "no_reverse");
        control = new MidiRange(w, this, info);
    } else if (tag == "check") {
        CheckInfo info;
        static_cast<CommonInfo&>(info) = common;
        readParam(element, info.param, indices);
        info.solo = desc::flag(element, "solo");
        // "solo" takes precedence: "mute" is not even read when it is set.
        if (!info.solo)
            info.mute = desc::flag(element, "mute");
        info.what = desc::text(element, "what");
        info.modern = desc::flag(element, "modern");
        info.invert = desc::flag(element, "invert");
        control = new MidiCheckBox(w, this, info);
    } else if (tag == "eg") {
        EgInfo info;
        static_cast<CommonInfo&>(info) = common;
        info.nodes = desc::text(element, "nodes");
        info.small = desc::flag(element, "small");
        info.hide_legend = desc::flag(element, "hide_legend");
        info.step = desc::flag(element, "step");
        info.curved = desc::flag(element, "curved");
        info.fixed_time = desc::integer(element, "fixed_time");
        // The labels are assigned only if present, so that EgInfo's own values survive when the
        // description says nothing.
        if (desc::has(element, "label1"))
            info.label1 = desc::text(element, "label1");
        if (desc::has(element, "label2"))
            info.label2 = desc::text(element, "label2");
        control = new MidiEgCtrl(w, this, info);
    } else if (tag == "drawbar") {
        DrawbarInfo info;
        static_cast<CommonInfo&>(info) = common;
        readParam(element, info.param, indices);
        info.setDrawbarValues(desc::text(element, "drawbar_values"));
        control = new MidiDrawbarCtrl(w, this, info);
    } else {
        // "edit", "combo", "string", "patch", "file": the value field's factory.
        if (const FieldFactory& factory = fieldFactory())
            control = factory(*this, tag, element, common, indices);
    }
    if (control != nullptr)
        addControl(layout, control);
    if (titled && common.bottom)
        titleLabel(layout, element, common);
}

// In a horizontal panel that is not a header, labels are left out and the result is null, so
// callers must not rely on getting a control back. The single-space title of a separator is the
// exception.
IMidiCtrl* Panel::createLabel(ui::BoxLayout* layout, const LabelInfo& info)
{
    if (direction() == ui::Horizontal && !isHeader && info.title != " ")
        return nullptr;
    auto* label = new MidiLabel(window(), this, info);
    addControl(layout, label);
    return label;
}

// Registers the control and places its widget according to its expand flags. It takes charge of
// the control even when there is no layout, so the caller must not use the pointer after passing a
// null one.
void Panel::addControl(ui::BoxLayout* layout, IMidiCtrl* control)
{
    if (control == nullptr)
        return;
    Panel::addControl(control);
    const CommonInfo& info = control->gInfo();
    ui::Widget* widget = control->widget();
    if (layout == nullptr) {
        // Nowhere to go: the control is not kept.
        removeControl(control);
        delete widget;
        return;
    }
    place_item("ctrl", layout, widget, info.expand_x, info.expand_y, window(), std::string());
    if (info.initially_hidden)
        widget->setVisible(false);
}

ui::Widget* Panel::lastControl() const
{
    return m_controls.empty() ? nullptr : m_controls.back()->widget();
}

// A control asked to show still stays hidden if it belongs to another tab page. A selectedTab of
// -1 means no page is chosen, and a page of -1 means the control is on all of them.
void Panel::showControl(IMidiCtrl* control, bool show)
{
    if (control == nullptr)
        return;
    const int page = control->gInfo().tab;
    const bool onPage = selectedTab == -1 || page == -1 || page == selectedTab;
    control->widget()->setVisible(show && onPage);
}

// Puts a widget into a column or row by its expand flags. Without them it goes into an aligned
// cell, left in a column and top in a row unless "align" says otherwise.
void Panel::place_item(const std::string&, ui::BoxLayout* layout, ui::Widget* widget, bool expandX, bool expandY,
                       ui::Window& window, const std::string& align)
{
    // A null layout leaves the widget untouched and still with the caller, unlike an unsupported
    // layout type further down, where it is deleted.
    if (layout == nullptr || widget == nullptr)
        return;
    if (auto* v = dynamic_cast<ui::VLayout*>(layout)) {
        if (expandX && expandY) {
            v->addExpanded(widget, 1);
        } else if (expandY) {
            // To stretch only in height inside a column, the widget is wrapped in a row: the row
            // takes the spare height while the widget keeps its width. The row case below mirrors
            // this with a column around the widget.
            auto* h = new ui::HLayout(*v->scaler());
            h->addColumn(widget);
            v->addExpanded(static_cast<ui::LayoutItem*>(h), 1);
        } else if (expandX) {
            v->addRow(widget);
        } else {
            const ui::Horizontal_Align a = align == "right" ? ui::HAlignRight
                                           : align == "center" ? ui::HAlignCenterTrunc
                                                               : ui::HAlignLeft;
            v->addCell(widget, a, window);
        }
    } else if (auto* h = dynamic_cast<ui::HLayout*>(layout)) {
        if (expandX && expandY) {
            h->addExpanded(widget, 1);
        } else if (expandX) {
            auto* v2 = new ui::VLayout(*h->scaler());
            v2->addRow(widget);
            h->addExpanded(static_cast<ui::LayoutItem*>(v2), 1);
        } else if (expandY) {
            h->addColumn(widget);
        } else {
            const ui::Vertical_Align a = align == "middle" ? ui::VAlignCenterTrunc
                                         : align == "bottom" ? ui::VAlignBottom
                                                             : ui::VAlignTop;
            h->addCell(widget, a, window);
        }
    } else {
        // Not a box layout we place into: the widget is not kept.
        delete widget;
    }
}

// Takes ownership of the column in each case: it ends up in the row or is deleted. A column with a
// default width of 0 has nothing to show and is dropped, so that it adds no empty gap to the row.
void Panel::add_column(Panel* panel, ui::HLayout* row, ui::VLayout* column, bool expand, bool centre)
{
    if (column == nullptr)
        return;
    if (row == nullptr || column->defaultWidth() == 0) {
        delete column;
        return;
    }
    ui::LayoutItem* item = column;
    if (centre) {
        auto* wrap = new ui::VLayout(*column->scaler());
        // Equal expanding spacers above and below share the spare height and so keep the column in
        // the middle.
        wrap->addExpanded(static_cast<ui::LayoutItem*>(new ui::SpacerItem(panel->window())), 1);
        wrap->addRow(column);
        wrap->addExpanded(static_cast<ui::LayoutItem*>(new ui::SpacerItem(panel->window())), 1);
        item = wrap;
    }
    if (expand)
        row->addExpanded(item, 1);
    else
        row->addColumn(item);
}

// Finishes a load: attaches the row, registers the panel, adds the selector, and positions the
// result last, when the layout is complete. A header panel is not registered with the application.
void Panel::fit()
{
    ui::VLayout* top = static_cast<ui::VLayout*>(widgetLayout());
    // The row is attached only if it has no parent yet. In a vertical panel rowLayout is the top
    // frame's own layout and must not be added a second time.
    if (direction() == ui::Horizontal && rowLayout != nullptr && rowLayout->parentItem() == nullptr)
        top->addRow(rowLayout);
    if (!isHeader)
        if (MidiApp* app = theMidiApp())
            app->addPanel(this);
    // Places a selector made during the walk by makePiano or makeTabber, unless it already sits in
    // a layout.
    if (selector != nullptr && selector->layoutItem() == nullptr)
        addTabber(top);
    if (ghost && caption != nullptr)
        caption->setVisible(false);
    if (isVisible())
        top->reposition();
}

// Builds a row of column titles above another panel's controls, one label per control or per
// group. The widths are functions that ask the source's widgets each time, so the labels follow a
// change in scale or size. Those widgets must outlive the labels.
void Panel::loadAsHeader(Panel* source, const std::string&)
{
    initPanel(std::string(), std::string(), Iter());
    // Has to be set before createLabel is called, since a horizontal panel drops labels unless it
    // is a header.
    isHeader = true;
    rowLayout = new ui::HLayout(*this, 2);
    rowLayout->addSpacer(window(), captionWidth);
    rowLayout->addSpacer(window(), 2);
    if (source != nullptr) {
        const qv::vector<IMidiCtrl*> list = source->controls();
        for (std::size_t k = 0; k < list.size(); ++k) {
            const CommonInfo& info = list[k]->gInfo();
            LabelInfo label;
            // Neighbouring controls with the same multi_title share one label spanning them all.
            // Only an unbroken run is joined; the same title further along starts a new label.
            if (!info.multi_title.empty()) {
                std::size_t last = k;
                while (last + 1 < list.size() && list[last + 1]->gInfo().multi_title == info.multi_title)
                    ++last;
                std::vector<ui::Widget*> widgets;
                for (std::size_t j = k; j <= last; ++j)
                    widgets.push_back(list[j]->widget());
                label.title = info.multi_title;
                label.dynamicWidth = ui::DynValue(std::function<int()>([widgets, this] {
                    int w = 0;
                    // The sum includes the scaled gap of 2 between the widgets. Three widgets of
                    // 40 at a scale of 1 give 40 + 42 + 42 = 124, which matches the row's spacing.
                    for (std::size_t j = 0; j < widgets.size(); ++j)
                        w += widgets[j]->defaultWidth() + (j ? int(2 * scaleUIX()) : 0);
                    return w;
                }));
                // Skips to the end of the run; the loop's own increment then moves on to the next
                // control.
                k = last;
            } else {
                static_cast<CommonInfo&>(label) = info;
                ui::Widget* widget = list[k]->widget();
                label.dynamicWidth =
                    ui::DynValue(std::function<int()>([widget] { return widget->defaultWidth(); }));
                label.bold = false;
                label.height = 0;
                label.center = list[k]->type() == ItemType::Check || list[k]->type() == ItemType::Knob;
            }
            createLabel(rowLayout, label);
        }
    }
    fit();
}

// Feeds the stored messages through onReceive as if they had arrived at the device's main input,
// so the controls pick up their values in the usual way. Does nothing without a dump or a device.
void Panel::readDump()
{
    MidiDevice* dev = device();
    if (dump == nullptr || dev == nullptr)
        return;
    // The loop runs over a local copy, so its range does not depend on the dump staying unchanged
    // while the messages are handled.
    const qv::vector<Sysex> messages = *dump;
    for (const Sysex& message : messages)
        onReceive(dev->mainInPort(), message);
}

// ---- Selectors

void Panel::makePiano()
{
    if (selector != nullptr)
        return;
    auto* keyboard = new PianoCtrl(11, 3.85f, window());
    keyboard->selectable = true;
    keyboard->piano.rangeLow = 24;
    keyboard->piano.rangeHigh = 96;
    Color white(0, 0, 0, 1);
    white.setRgb(0xA5, 0xFF, 0xFF);
    keyboard->piano.setDataColors(0, white, white.brighter(0.75f));
    keyboard->piano.setKeyData(24, 0, 1);
    keyboard->anchorKey = 24;
    selector = keyboard;
    selectorKind = 0;
    selectorMargins = ui::Margins{0, 0, 0, 1};
    // The callback holds a weak reference to the panel's token and does nothing once clear() has
    // replaced it, so a click cannot act on newly loaded content.
    std::weak_ptr<void> alive = m_alive;
    keyboard->keyClicked.connect([this, alive](int key) {
        if (!alive.expired())
            onPianoKey(key);
    });
}

// Creates a row of tabs as the selector, from titles separated by "|". Like makePiano it leaves an
// existing selector alone and relies on fit() for the placing.
void Panel::makeTabber(const XmlElement* element)
{
    if (selector != nullptr)
        return;
    auto* tabs = new ui::TabCtrl(ui::TabCtrl::Top, window());
    selector = tabs;
    selectorKind = 1;
    selectorMargins = ui::Margins{0, 0, 0, 0};
    tabs->setOffset(ui::DynValue(margins.left));
    const auto names = SplitDescriptionList(desc::text(element, "tabs"), '|');
    tabs->addTabs(std::vector<std::string>(names.begin(), names.end()));
    // The innermost loop index decides which tab is shown as selected: indices 1 and 3 with four
    // tabs select the last one. An index outside the tabs leaves the selection as it is.
    const int last = iter.indices.empty() ? -1 : iter.indices.back();
    if (last >= 0 && last < tabs->count())
        tabs->selectTab(last);
    std::weak_ptr<void> alive = m_alive;
    // Connected after the initial selection, so that selecting the current tab above does not
    // itself call onTabSelected.
    tabs->tabSelected.connect([this, alive] {
        if (!alive.expired())
            onTabSelected();
    });
}
