#pragma once
// The keys of the main window's item lists, in one place: Return and Enter,
// F2, Delete, and Control with C or V. Every list reads its keys from the
// table below; where the lists differ, the table says so.
#include "app/CommandIds.h"

struct KeyEvent;
class KeyboardState;
namespace ui {
class Window;
}

// The item lists of the document view.
enum class ItemList { Performances, Waveforms, Keybanks, Arpeggios, Curves, LiveSets };

// What a key does in an item list.
enum class ListKey {
    Other,  // not an item-list key: the list's default keys (navigation, type-ahead)
    Open,   // the list's main action on the current row
    Rename, // in-place rename of the current row
    Delete, // delete the selected rows, after asking
    Copy,   // the main window's Copy of the list's kind, posted
    Paste,  // the main window's Paste of the list's kind, posted
};

// One list's keys and the main window's commands it posts.
struct ItemListKeys
{
    ItemList list;
    ListKey onReturn; // Return and Enter, no modifier
    ListKey onF2;     // F2, no modifier
    Cmd::Id copy;     // posted for Control+C
    Cmd::Id paste;    // posted for Control+V
    Cmd::Id contextMenu;
};

// Delete without a modifier deletes in every list; Control with C or V (Alt
// and Shift as they may be) copies or pastes in every list.
inline constexpr ItemListKeys kItemListKeys[] = {
    {ItemList::Performances, ListKey::Rename, ListKey::Rename, Cmd::PerfCopy, Cmd::PerfPaste, Cmd::PerfContextMenu},
    {ItemList::Waveforms, ListKey::Rename, ListKey::Rename, Cmd::WaveCopy, Cmd::WavePaste, Cmd::WaveContextMenu},
    {ItemList::Keybanks, ListKey::Open, ListKey::Other, Cmd::KeybankCopy, Cmd::KeybankPaste, Cmd::KeybankContextMenu},
    {ItemList::Arpeggios, ListKey::Rename, ListKey::Rename, Cmd::ArpCopy, Cmd::ArpPaste, Cmd::ArpContextMenu},
    {ItemList::Curves, ListKey::Rename, ListKey::Rename, Cmd::CurveCopy, Cmd::CurvePaste, Cmd::CurveContextMenu},
    {ItemList::LiveSets, ListKey::Open, ListKey::Rename, Cmd::LiveCopy, Cmd::LivePaste, Cmd::LiveContextMenu},
};

const ItemListKeys& itemListKeys(ItemList list);

// What the key, with the modifiers held, does in the list.
ListKey itemListKey(ItemList list, int key, const KeyboardState& modifiers);

// Reads a key of the list with the modifiers held now. Copy and Paste are
// posted to the window; every key other than ListKey::Other is marked
// handled, and the list carries out Open, Rename and Delete itself.
ListKey takeItemListKey(ItemList list, const KeyEvent& e, ui::Window* window);

// Posts the list's context-menu command to the window (a right click).
void postItemListContextMenu(ItemList list, ui::Window* window);
