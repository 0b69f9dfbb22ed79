/*
 * Turns the slots a drop is about to overwrite into finished lines of text, and later joins those
 * lines into one message. Each public constructor hands its bank to noteSlots, directly or through
 * notePerfUsers, and differs mainly in where it looks up an item's users. Only text and row
 * numbers stay in m_slots, so nothing later depends on the overwritten items. After the paste,
 * tell passes the number of slots written to notice and posts the result to the list's window.
 */
#include "app/DropReplacement.h"

#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "core/TextConversions.h"
#include "instrument/MidiDeviceLookup.h"
#include "instrument/X7_Document.h"
#include "instrument/XS_Arp.h"
#include "instrument/XS_Live.h"
#include "instrument/XS_Perf.h"
#include "instrument/XS_Wave.h"
#include "ui/MessageBox.h"
#include "ui/NListView.h"
#include "ui/Window.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>

namespace {

std::string printPerf(const X7_Document& doc, const XS_Perf* perf, const std::optional<MidiDeviceLookup>& lookup)
{
    // The one optional lookup serves both parameters; without a lookup both are null.
    return doc.printItem(perf, lookup ? &*lookup : nullptr, lookup ? &*lookup : nullptr);
}

// One indented line per text, at most `limit` of them and then "  ...";
// no line break after the last.
std::string indentedLines(const qv::vector<std::string>& texts, std::size_t limit)
{
    std::string lines;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i == limit) {
            lines += "  ...\n";
            break;
        }
        lines += qv::sprintf("  %s\n", texts[i]);
    }
    // Strips all trailing line ends, so a text that itself ends in a break leaves no blank line
    // either.
    while (!lines.empty() && (lines.back() == '\n' || lines.back() == '\r'))
        lines.pop_back();
    return lines;
}

// The performances a dependency table lists for a content number.
qv::vector<XS_Perf*> usersIn(const std::unordered_map<int, qv::vector<XS_Perf*>>& table, int content)
{
    // find leaves the table as it is; a content number without an entry simply has no users.
    const auto it = table.find(content);
    return it == table.end() ? qv::vector<XS_Perf*>() : it->second;
}

} // namespace

std::string PerfLines(const X7_Document& doc, const qv::vector<XS_Perf*>& perfs, std::size_t limit)
{
    const std::optional<MidiDeviceLookup> lookup = AppDeviceLookup();
    qv::vector<std::string> texts;
    // Prints one performance more than the limit, because indentedLines adds "  ..." only when it
    // meets a text beyond it. With limit 32 and 40 performances, 33 are printed, giving 32 lines
    // and the dots.
    for (std::size_t i = 0; i < perfs.size() && i <= limit; ++i)
        texts.push_back(printPerf(doc, perfs[i], lookup));
    return indentedLines(texts, limit);
}

template <class T, class Describe>
void DropReplacement::noteSlots(const XS_Bank<T>& bank, int count, Describe describe)
{
    // Walks the rows upwards, so m_slots is in row order, which notice relies on to stop early.
    // With first 4 and count 3 it looks at rows 4, 5 and 6 and notes those holding data.
    for (int row = std::max(0, m_first); row < m_first + count; ++row)
        if (const T* item = bank.at(row); item && item->hasData()) {
            Slot slot{row, {}, {}};
            describe(*item, slot);
            m_slots.push_back(std::move(slot));
        }
}

template <class T, class Users>
void DropReplacement::notePerfUsers(const X7_Document& doc, const XS_Bank<T>& bank, int count, Users users)
{
    // Fetched once here and shared by every slot's users.
    const std::optional<MidiDeviceLookup> lookup = AppDeviceLookup();
    noteSlots(bank, count, [&](const T& item, Slot& slot) {
        slot.item = doc.printItem(&item, nullptr);
        for (const XS_Perf* perf : users(item))
            slot.users.push_back(printPerf(doc, perf, lookup));
    });
}

DropReplacement::DropReplacement(const X7_Document& doc, const XS_Bank<XS_Wave>& bank, int first, int count)
    : DropReplacement("Waveform", "These Performances now play the dropped %s:", first)
{
    notePerfUsers(doc, bank, count, [&](const XS_Wave& wave) { return doc.waveUsers({wave.contentNumber()}); });
}

DropReplacement::DropReplacement(const X7_Document& doc, const XS_Bank<XS_Arp>& bank, int first, int count)
    : DropReplacement("Arpeggio", "These Performances now use the dropped %s:", first)
{
    notePerfUsers(doc, bank, count, [&](const XS_Arp& arp) { return usersIn(doc.arpPerfs, arp.contentNumber()); });
}

DropReplacement::DropReplacement(const X7_Document& doc, const XS_Bank<XS_Curve>& bank, int first, int count)
    : DropReplacement("Curve", "These Performances now use the dropped %s:", first)
{
    notePerfUsers(doc, bank, count,
                  [&](const XS_Curve& curve) { return usersIn(doc.curvePerfs, curve.contentNumber()); });
}

DropReplacement::DropReplacement(const X7_Document& doc, const XS_Bank<XS_Perf>& bank, int first, int count)
    : DropReplacement("Performance", "These Live Sets now call up the dropped %s:", first)
{
    const std::optional<MidiDeviceLookup> lookup = AppDeviceLookup();
    noteSlots(bank, count, [&](const XS_Perf& perf, Slot& slot) {
        slot.item = printPerf(doc, &perf, lookup);
        // perfLives is searched by the performance's patch value for the document's model, not by
        // a content number as in the arpeggio and curve tables.
        const auto it = doc.perfLives.find(static_cast<int>(perf.patch(doc.model).value));
        if (it != doc.perfLives.end())
            for (const XS_Live* live : it->second)
                slot.users.push_back(doc.printItem(live, nullptr));
    });
}

std::string DropReplacement::notice(int written) const
{
    qv::vector<std::string> items, users;
    for (const Slot& slot : m_slots) {
        // Rows ascend, so the first one past the written range ends the search. With first 10 and
        // 2 written, rows 10 and 11 are named and a noted row 12 is not.
        if (slot.row >= m_first + written)
            break;
        items.push_back(slot.item);
        // A user of several replaced items is named once.
        for (const std::string& user : slot.users)
            if (std::find(users.begin(), users.end(), user) == users.end())
                users.push_back(user);
    }
    if (items.empty())
        return {};
    const std::string noun = PrintNoun(m_noun, static_cast<int>(items.size()));
    // The limit equals the number of items, so replaced items are never cut short, whereas their
    // users stop at kListedPerfs.
    std::string text = qv::sprintf("Replaced %s:\n%s", noun, indentedLines(items, items.size()));
    if (!users.empty())
        text += "\n\n" + qv::sprintf(m_usersNow, noun) + "\n" + indentedLines(users, kListedPerfs);
    return text;
}

void DropReplacement::tell(const NListView& list, int written) const
{
    // The text is built now and moved into the posted call, which therefore needs neither this
    // object nor the list when it runs; it uses the window id only if the liveness token has not
    // expired.
    std::string text = notice(written);
    ui::Window* window = list.parent();
    if (text.empty() || !window)
        return;
    // Told once the drop has ended: the drag waits for the drop's answer.
    CoreApp::post([text = std::move(text), id = window->windowId(), alive = window->liveness()] {
        if (!alive.expired())
            info(text, "", id);
    });
}
