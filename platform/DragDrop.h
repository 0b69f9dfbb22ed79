#pragma once
// Drag and drop on the toolkit windows: dropped files (text/uri-list), dropped
// text (UTF8_STRING and text/plain) and the toolkit's own drags (the
// same-application type "qv.drag.data"), and DragSession, which starts such
// a drag for a source widget.
#include "core/Color.h"
#include "core/Vector.h"
#include "ui/AnyWidget.h"
#include "ui/Geometry.h"

#include <cairo.h>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

namespace ui {
class Painter;
class Window;
} // namespace ui

// The private type of the toolkit's drags, and the string every item carries.
inline constexpr const char* kDragDataType = "qv.drag.data";
inline constexpr const char* kDragDataString = "dragsession";

// Drag operations: none, copy, move.
enum DragOperation : int { DragOperationNone = 0, DragOperationCopy = 1, DragOperationMove = 16 };

// What a drag offers a window.
struct DragOffer
{
    qv::vector<std::string> files; // file paths in the offer's order
    bool hasText = false;
    std::string text;
    bool toolkitDrag = false;      // carries "qv.drag.data"
};

// The operation a window allows for an offer, chosen once when a drag
// enters: files (copy when the window takes them), else text (copy when the
// window takes text), else a toolkit drag in progress (move). Files and text
// need the window's drag-and-drop switch on.
int ChooseDragOperation(const ui::Window& window, const DragOffer& offer);
// Delivers a drop in the same order of preference: the files to onDropFiles,
// else the text (line feeds turned into "|") to onDropText, else the
// toolkit drag to its source widget's onDrop. True when the drop was taken;
// files and text are refused while the window's switch is off.
bool DeliverDrop(ui::Window& window, DragOffer&& offer);

// The file paths of a text/uri-list (only file: URIs; comments skipped).
qv::vector<std::string> get_files(std::string_view uriList);

// The files an incoming drag offers (text/uri-list), fetched from its source
// once per drag and kept on the drag's own context: they live exactly as
// long as that drag, and no later drag ever sees them. Every drop target of
// the program (the windows' content views and the lists) goes through these.
namespace DraggedFiles {
// The operation a target allows for the files.
using Decide = std::function<int(const qv::vector<std::string>& files)>;
// Takes the dropped files.
using Deliver = std::function<void(qv::vector<std::string>&& files)>;
// Whether the drag offers files.
bool offered(GdkDragContext* context);
// A motion over `view`: the drag's status from `decide` once the files are
// known, copy until then. The first motion of a drag asks the source for
// them; the answer reaches the drag-data-received handler of `view`, which
// hands it to received(). An answer arriving while the pointer is still
// over `view` sets the status from `decide`.
void motion(GtkWidget* view, GdkDragContext* context, guint time, Decide decide);
// The pointer left `view`: an answer arriving later sets no status for it.
void leave(GtkWidget* view, GdkDragContext* context);
// The drop on `view`: when `decide` allows the files, the drop is
// finished as taken and `deliver` gets them, now or when they arrive; no
// files (or none allowed) finish it as refused.
void drop(GtkWidget* view, GdkDragContext* context, guint time, Decide decide, Deliver deliver);
// For drag-data-received: true when the data is the drag's files (they are
// kept, and a waiting drop or status is served), false for other data.
bool received(GdkDragContext* context, GtkSelectionData* data);
} // namespace DraggedFiles

// Registers a content view as drop target and drag source.
void ConnectDropTarget(GtkWidget* view, ui::Window& owner);
void DisconnectDropTarget(GtkWidget* view);

class DragSession
{
public:
    // A session for drags started by the source (it becomes g_src_widget).
    DragSession(ui::AnyWidget source, ui::Size itemSize);
    ~DragSession();
    DragSession(const DragSession&) = delete;
    DragSession& operator=(const DragSession&) = delete;

    using PaintFn = std::function<void(ui::Painter&, ui::Rect)>;
    // Adds one dragged item, whose image `paint` draws on the background.
    void addItem(PaintFn paint, Color background);
    std::size_t itemCount() const;
    // Begins the drag from the active window with the items added so far:
    // their images stacked downward, the first one at the screen point less
    // the grab offset. Nothing starts without an active window.
    void doDrag(ui::Point screenPoint, ui::Point grabOffset);

    // Makes the image of one item (a new surface of the item size). The
    // default fills it with the background colour; the painter layer draws
    // the item into it.
    using ItemImageMaker = std::function<cairo_surface_t*(ui::Size size, const PaintFn& paint, Color background)>;
    static ItemImageMaker setItemImageMaker(ItemImageMaker maker);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// True while a toolkit drag runs (between doDrag and its end).
bool IsToolkitDragRunning();
