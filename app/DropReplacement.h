#pragma once
// What items dropped from another window's list overwrite in a list of
// fixed slots (waveforms, performances, arpeggios, curves): the used slots
// from the drop row on, noted before the paste together with the items that
// use them (which then use the dropped items instead), and told in one
// notice once the drop has ended. Only the slots the paste really wrote are
// named. The lines that list performances there are the same as in the
// lists' tips and questions (PerfLines).
#include "core/Vector.h"
#include "instrument/XS_Bank.h"

#include <cstddef>
#include <string>

class NListView;
class X7_Document;
class XS_Arp;
class XS_Curve;
class XS_Perf;
class XS_Wave;

// One line "  location name" per performance, at most `limit` of them and
// then "  ..."; no line break after the last.
std::string PerfLines(const X7_Document& doc, const qv::vector<XS_Perf*>& perfs, std::size_t limit);
// How many performances a notice or question lists.
inline constexpr std::size_t kListedPerfs = 32;

class DropReplacement
{
public:
    // Notes the slots of the bank from `first` on that `count` dropped
    // items will overwrite.
    DropReplacement(const X7_Document& doc, const XS_Bank<XS_Wave>& bank, int first, int count);
    DropReplacement(const X7_Document& doc, const XS_Bank<XS_Perf>& bank, int first, int count);
    DropReplacement(const X7_Document& doc, const XS_Bank<XS_Arp>& bank, int first, int count);
    DropReplacement(const X7_Document& doc, const XS_Bank<XS_Curve>& bank, int first, int count);

    // "Replaced <items>:" with a line per used slot of the `written` slots
    // from the first on, then, when other items used them, "These <users>
    // now <use> the dropped <items>:" with theirs; empty when none of those
    // slots was used.
    std::string notice(int written) const;
    // Shows that notice in an information box of the list's window once the
    // drop has ended (nothing when it is empty or the window has gone).
    void tell(const NListView& list, int written) const;

private:
    // A used slot the drop overwrites: its row, its line and the lines of
    // the items that use it.
    struct Slot
    {
        int row;
        std::string item;
        qv::vector<std::string> users;
    };

    // The noun of an item ("Waveform") and the sentence of its users with
    // a %s for the noun ("These Performances now play the dropped %s:").
    DropReplacement(const char* noun, const char* usersNow, int first)
        : m_noun(noun), m_usersNow(usersNow), m_first(first)
    {
    }
    // Notes the slots with data among `count` from the first on;
    // describe(item, slot) fills in their lines.
    template <class T, class Describe>
    void noteSlots(const XS_Bank<T>& bank, int count, Describe describe);
    // Notes them with the performances users(item) gives.
    template <class T, class Users>
    void notePerfUsers(const X7_Document& doc, const XS_Bank<T>& bank, int count, Users users);

    const char* m_noun;
    const char* m_usersNow;
    int m_first;
    qv::vector<Slot> m_slots;
};
