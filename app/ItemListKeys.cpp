/*
 * Turns key presses in the item lists into actions by looking them up in the table of the header.
 * takeItemListKey decides the action, marks the key handled and posts copy and paste as commands
 * to the window; other actions go back to the calling list.
 */
#include "app/ItemListKeys.h"

#include "ui/Application.h"
#include "ui/Events.h"
#include "ui/InputState.h"
#include "ui/Window.h"

namespace {

constexpr int kKeyF2 = Key::F1 + 1;

void post(ui::Window* window, int id)
{
    if (Application* app = Application::instance(); app && window)
        app->postCommand(*window, id);
}

} // namespace

const ItemListKeys& itemListKeys(ItemList list)
{
    for (const ItemListKeys& keys : kItemListKeys)
        if (keys.list == list)
            return keys;
    // Keeps the returned reference valid for a kind without a row.
    return kItemListKeys[0];
}

ListKey itemListKey(ItemList list, int key, const KeyboardState& modifiers)
{
    const ItemListKeys& keys = itemListKeys(list);
    // Delete with Shift held is therefore Other, not Delete.
    if (modifiers.none()) {
        if (key == Key::Return || key == Key::Enter)
            return keys.onReturn;
        if (key == kKeyF2)
            return keys.onF2;
        if (key == Key::Delete)
            return ListKey::Delete;
        return ListKey::Other;
    }
    if (modifiers.ctrl() && key == 'C')
        return ListKey::Copy;
    if (modifiers.ctrl() && key == 'V')
        return ListKey::Paste;
    return ListKey::Other;
}

ListKey takeItemListKey(ItemList list, const KeyEvent& e, ui::Window* window)
{
    const ListKey action = itemListKey(list, e.key, KeyboardState());
    // Left unhandled for the list's default keys: F2 in Keybanks ends here.
    if (action == ListKey::Other)
        return action;
    e.handled = true;
    if (action == ListKey::Copy)
        post(window, itemListKeys(list).copy);
    else if (action == ListKey::Paste)
        post(window, itemListKeys(list).paste);
    return action;
}

void postItemListContextMenu(ItemList list, ui::Window* window) { post(window, itemListKeys(list).contextMenu); }
