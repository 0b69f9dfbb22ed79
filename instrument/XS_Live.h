#pragma once
// XS_Live: one live set of a Zodover or MODX file: its catalogue entry and
// its pages of performance slots.
#include "core/Vector.h"
#include "instrument/XS_DLST.h"
#include "instrument/XS_Entry.h"

#include <map>
#include <string>

class Archive;

class XS_Live
{
public:
    XS_Entry entry;
    XS_DLST data;

    std::string name() const { return entry.content_name; }
    // Sets the catalogue name and the live set's own name.
    void setName(const std::string& name);
    std::string info(const std::string& model) const;

    // A live set is stored (written to the file, editable) while it has
    // data: initialised, filled by Send to Live Sets, pasted or read.
    bool hasData() const;
    // Its entry gives it data that the file did not hold where it should
    // (XS_DLST::notFound), and nothing has been put into its pages since. A
    // store writes its entry as it was read and an empty data item, so that
    // the data can still be put back.
    bool dataMissing() const;
    // Pages with at least one used slot.
    int usedPageCount() const;
    // An empty live set calls up no performance: nothing stored, or stored
    // with no used slot on any page. The counts leave it out and the lists
    // show it faded; a stored one is still written to the file, can be
    // edited and renamed, and unless it holds no more than its
    // initialisation keeps its slot against moves and pastes (itemStored,
    // liveKept, itemInUse).
    bool isEmpty() const;
    int contentNumber() const { return entry.content_number; }
    // (bank << 16) + index for the user bank (index 0 to 7) and for the one
    // slot of a library bank; 0 otherwise.
    void setLocation(int bank, int index, const std::string& model);
    static int BankNumberOf(int content, const std::string& model);
    static int SlotPositionOf(int content, const std::string& model);
    void assignFrom(const XS_Live& other);
    // Name, entry size and offset and the data size cleared.
    void deleteData();

    // Rewrites the slots that call up a library performance stored under
    // bank number i (a key of the map) to the library slot the map gives
    // (2 to N+1), same sub-bank and program. User references and map values
    // outside the library slots change nothing.
    void remapLibPerfs(const std::string& model, const std::map<int, int>& map);

    void toClipboard(const std::string& model, Archive& archive) const;
    void fromClipboard(Archive& archive);

    // ==== References to performances (X7_Depends.cpp) ========================
    // Whether a slot's Patch value calls up a user or library performance.
    static bool IsPerfReference(int perf, const std::string& model);
    // The Patch values of the slots that call up user or library
    // performances, ascending without duplicates; empty without data.
    qv::vector<int> userPerfs(const std::string& model) const;
    // Every slot reference equal to old[k] (the first such k) becomes new[k].
    void remapUserPerfs(const std::string& model, const qv::vector<int>& oldPerfs, const qv::vector<int>& newPerfs);

    // ==== Default contents (X7_Move.cpp) ======================================
    // Fills an empty live set: default data, the name "Live Set" (a bank of
    // one live set) or "Live Set %d" (index + 1), pages "Live Set Page %d",
    // and a data size of 1 so that it counts as non-empty.
    void initLiveSet(int index, int count);
    // Whether it is stored and holds no more than initLiveSet(index, count)
    // gave it: nothing that a move or a paste into its slot would lose.
    bool isAsInitialised(int index, int count) const;
};
