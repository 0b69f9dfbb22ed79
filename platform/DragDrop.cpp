/*
 * Connects GTK drag and drop to a ui::Window in both directions. On the receiving side, motion
 * asks ChooseDragOperation for an answer, a drop requests the data, and its arrival leads to
 * DeliverDrop. Drags offering a URI list go through DraggedFiles instead, which fetches the list
 * once per drag and can hold a drop until it arrives. On the sending side, DragSession collects
 * item images and starts the drag, a timer turns pointer positions into onDragMove calls, and
 * drag-end clears the shared g_src_widget. State of an incoming drag hangs on its GdkDragContext;
 * the running toolkit drag lives in file-level globals.
 */
#include "platform/DragDrop.h"

#include "platform/GuardedCallback.h"
#include "platform/NativeWindowGtk.h"
#include "platform/Screens.h"
#include "ui/Application.h"
#include "ui/Widget.h"
#include "ui/Window.h"
#include "ui/WindowPrivate.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const kUriList = "text/uri-list";
const char* const kOfferKey = "ferrowin-drop-offer";

enum TargetInfo : guint { InfoUris = 1, InfoText = 2, InfoToolkit = 3 };

// One list, built on first use and shared by all views. gtk_drag_dest_set_target_list takes its
// own reference, so this one is kept for the life of the process.
GtkTargetList* destinationTargets()
{
    static GtkTargetList* list = [] {
        GtkTargetList* l = gtk_target_list_new(nullptr, 0);
        gtk_target_list_add(l, gdk_atom_intern_static_string(kUriList), 0, InfoUris);
        gtk_target_list_add_text_targets(l, InfoText);
        gtk_target_list_add(l, gdk_atom_intern_static_string(kDragDataType), GTK_TARGET_SAME_APP, InfoToolkit);
        return l;
    }();
    return list;
}

// The decision of one incoming drag without files, kept on its context.
struct Incoming
{
    // Set by the first motion; onDragDrop refuses a drop on a context where it is still false.
    bool decided = false;
    int operation = DragOperationNone;
};

// Creates the record on first use and ties it to the context, which deletes it when destroyed.
// Callers borrow the pointer and must not keep it beyond the context.
Incoming* incoming(GdkDragContext* context)
{
    auto* in = static_cast<Incoming*>(g_object_get_data(G_OBJECT(context), kOfferKey));
    if (!in) {
        in = new Incoming;
        g_object_set_data_full(G_OBJECT(context), kOfferKey, in, [](gpointer p) { delete static_cast<Incoming*>(p); });
    }
    return in;
}

bool hasTarget(GdkDragContext* context, const char* name)
{
    // Atoms are interned, so equal handles mean equal names.
    const GdkAtom atom = gdk_atom_intern(name, FALSE);
    for (GList* l = gdk_drag_context_list_targets(context); l; l = l->next)
        if (GDK_POINTER_TO_ATOM(l->data) == atom)
            return true;
    return false;
}

// The best target the drag offers: files, else text, else the toolkit's.
GdkAtom preferredTarget(GtkWidget* view, GdkDragContext* context)
{
    if (hasTarget(context, kUriList))
        return gdk_atom_intern_static_string(kUriList);
    // A temporary list with nothing but text targets makes GTK answer with a text format or
    // GDK_NONE, so the toolkit's target can be tried separately afterwards.
    GtkTargetList* text = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(text, 0);
    GdkAtom atom = gtk_drag_dest_find_target(view, context, text);
    gtk_target_list_unref(text);
    if (atom != GDK_NONE)
        return atom;
    if (hasTarget(context, kDragDataType))
        return gdk_atom_intern_static_string(kDragDataType);
    return GDK_NONE;
}

// Any value other than copy or move becomes action 0, which tells the source that a drop is
// refused here.
GdkDragAction toAction(int op)
{
    return op == DragOperationCopy ? GDK_ACTION_COPY : op == DragOperationMove ? GDK_ACTION_MOVE
                                                                               : static_cast<GdkDragAction>(0);
}

// The handlers' user data is the window given to ConnectDropTarget, held without ownership, so it
// has to outlive the connections.
ui::Window* ownerOfView(gpointer data) { return static_cast<ui::Window*>(data); }

// Fills at most one kind of content, chosen by the target of the data. Empty or unreadable data
// sets neither files nor text.
DragOffer offerFrom(GtkSelectionData* data)
{
    DragOffer offer;
    const GdkAtom target = gtk_selection_data_get_target(data);
    if (target == gdk_atom_intern_static_string(kUriList)) {
        const guchar* bytes = gtk_selection_data_get_data(data);
        const gint n = gtk_selection_data_get_length(data);
        if (bytes && n > 0)
            offer.files = get_files(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n)));
    } else if (target == gdk_atom_intern_static_string(kDragDataType)) {
        // The bytes are not read: this target only marks the kind of drag, and the dragged widget
        // is found through g_src_widget.
        offer.toolkitDrag = true;
    } else if (guchar* text = gtk_selection_data_get_text(data)) {
        offer.hasText = true;
        offer.text = reinterpret_cast<const char*>(text);
        g_free(text);
    }
    return offer;
}

// The window's decision and delivery for dropped files; nothing once the
// window is gone.
DraggedFiles::Decide windowDecides(ui::Window* w)
{
    // The callback can be stored until the file list arrives, and the window may be destroyed by
    // then; the liveness token is therefore tested before w is touched.
    return [w, alive = w->liveness()](const qv::vector<std::string>& files) {
        if (alive.expired())
            return int(DragOperationNone);
        DragOffer offer;
        offer.files = files;
        return ChooseDragOperation(*w, offer);
    };
}

DraggedFiles::Deliver windowTakes(ui::Window* w)
{
    return [w, alive = w->liveness()](qv::vector<std::string>&& files) {
        if (alive.expired())
            return;
        DragOffer offer;
        offer.files = std::move(files);
        DeliverDrop(*w, std::move(offer));
    };
}

// Returning TRUE claims the drag for this view. No GTK default behaviour is enabled, so a status
// has to be reported for every motion, even when the answer has not changed.
gboolean onDragMotion(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer data)
{
    ui::Window* w = ownerOfView(data);
    if (DraggedFiles::offered(context)) {
        DraggedFiles::motion(view, context, time, windowDecides(w));
        return TRUE;
    }
    Incoming* in = incoming(context);
    // The window is asked once per context; later motions repeat the stored answer.
    if (!in->decided) {
        DragOffer offer;
        const GdkAtom target = preferredTarget(view, context);
        // URI lists were routed away above, so a target that is neither GDK_NONE nor the toolkit's
        // must be text. A drag offering both text and the toolkit's target counts as text.
        offer.hasText = target != GDK_NONE && target != gdk_atom_intern_static_string(kDragDataType);
        offer.toolkitDrag = !offer.hasText && hasTarget(context, kDragDataType);
        in->operation = ChooseDragOperation(*w, offer);
        in->decided = true;
    }
    gdk_drag_status(context, toAction(in->operation), time);
    return TRUE;
}

void onDragLeave(GtkWidget* view, GdkDragContext* context, guint, gpointer)
{
    DraggedFiles::leave(view, context);
}

gboolean onDragDrop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer data)
{
    ui::Window* w = ownerOfView(data);
    if (DraggedFiles::offered(context)) {
        DraggedFiles::drop(view, context, time, windowDecides(w), windowTakes(w));
        return TRUE;
    }
    Incoming* in = incoming(context);
    const GdkAtom target = preferredTarget(view, context);
    // A drop without an earlier motion, with a refused operation or without a usable target is
    // finished as failed at once, so the source is not left waiting.
    if (!in->decided || in->operation == DragOperationNone || target == GDK_NONE) {
        gtk_drag_finish(context, FALSE, FALSE, time);
        return TRUE;
    }
    // Only requests the data; onDragDataReceived delivers it and finishes the drag.
    gtk_drag_get_data(view, context, target, time);
    return TRUE;
}

void onDragDataReceived(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                        guint time, gpointer user)
{
    // DraggedFiles answers or finishes URI lists itself. Finishing here too would end a drag that
    // is still hovering, since its list is already fetched during motion.
    if (DraggedFiles::received(context, data))
        return;
    ui::Window* w = ownerOfView(user);
    const bool ok = DeliverDrop(*w, offerFrom(data));
    // FALSE is the delete flag: even after a move the source is not asked to remove its data.
    gtk_drag_finish(context, ok, FALSE, time);
}

// ---- Dragged files -------------------------------------------------------------

const char* const kFilesKey = "ferrowin-dragged-files";

// The files of one drag and whoever waits for them.
struct FilesOfDrag
{
    // Goes forward only: Unknown until a motion or drop asks for the list, Fetching until the
    // reply, then Known for the rest of the drag. Known with no files means that nothing usable
    // came, and decideFiles refuses it.
    enum class State { Unknown, Fetching, Known };
    State state = State::Unknown;
    qv::vector<std::string> files;
    // The view under the pointer, for the status once the files arrive.
    GtkWidget* statusView = nullptr;
    // Empty when no status is owed; received() tests this before it answers.
    DraggedFiles::Decide statusDecide;
    guint statusTime = 0;
    // A drop made before they arrived.
    bool dropWaiting = false;
    DraggedFiles::Decide dropDecide;
    DraggedFiles::Deliver dropDeliver;
    // The drop signal's own timestamp, kept because gtk_drag_finish needs it when the list arrives
    // later.
    guint dropTime = 0;
};

// Works like incoming() under a key of its own. The record dies with the context, which is why
// received() holds a reference while it finishes a drop.
FilesOfDrag* filesOf(GdkDragContext* context)
{
    auto* f = static_cast<FilesOfDrag*>(g_object_get_data(G_OBJECT(context), kFilesKey));
    if (!f) {
        f = new FilesOfDrag;
        g_object_set_data_full(G_OBJECT(context), kFilesKey, f, [](gpointer p) { delete static_cast<FilesOfDrag*>(p); });
    }
    return f;
}

// An empty list is refused here without asking the window, because ChooseDragOperation would take
// an offer without files for a text or toolkit drag.
int decideFiles(const DraggedFiles::Decide& decide, const qv::vector<std::string>& files)
{
    return files.empty() || !decide ? int(DragOperationNone) : decide(files);
}

// Requests the list at most once per drag, however many motions and drops come while it is on its
// way.
void fetchFiles(GtkWidget* view, GdkDragContext* context, FilesOfDrag* f, guint time)
{
    if (f->state != FilesOfDrag::State::Unknown)
        return;
    // Set before the request: a reply delivered from within the call would otherwise have its
    // Known overwritten.
    f->state = FilesOfDrag::State::Fetching;
    gtk_drag_get_data(view, context, gdk_atom_intern_static_string(kUriList), time);
}

// Finishes the drop with the known files: taken when allowed, and then
// delivered (after the source has its answer).
void finishDrop(GdkDragContext* context, const DraggedFiles::Decide& decide, const DraggedFiles::Deliver& deliver,
                guint time, const qv::vector<std::string>& files)
{
    // The window is asked again with the real files, since the copy status shown while they were
    // being fetched was provisional.
    const bool take = decideFiles(decide, files) != DragOperationNone && deliver;
    // The files may belong to the context's record, which can disappear in gtk_drag_finish, so the
    // delivery works on local copies.
    const DraggedFiles::Deliver take_files = deliver;
    qv::vector<std::string> copy = files;
    gtk_drag_finish(context, take, FALSE, time);
    if (take)
        take_files(std::move(copy));
}

// ---- The source side ----------------------------------------------------------

guint g_pollTimer = 0;
// True from a successful doDrag until endToolkitDrag, which tests it so that the source gets one
// onDragEnd per drag.
bool g_dragRunning = false;
ui::Window* g_dragWindow = nullptr;
// Tells whether g_dragWindow still points to a living window; test it before using that pointer.
std::weak_ptr<void> g_dragWindowAlive;
ui::Point g_lastPointer;

// Zeroing the id makes a second call do nothing, which happens when DeliverDrop stops the timer
// and endToolkitDrag follows.
void stopPointerPoll()
{
    if (g_pollTimer) {
        g_source_remove(g_pollTimer);
        g_pollTimer = 0;
    }
}

// The source follows the pointer: each new position becomes one onDragMove.
gboolean pollPointer(gpointer)
{
    const ui::Point screen = GetMousePos();
    if (screen == g_lastPointer)
        return G_SOURCE_CONTINUE;
    g_lastPointer = screen;
    // Looked up at every tick because the source widget may disappear during the drag; the timer
    // then just keeps recording the position.
    if (ui::Widget* source = g_src_widget.widget()) {
        const ui::Point p = source->fromScreen(screen);
        DragEvent e;
        // Coordinates are relative to the source widget and cut toward zero: 12.9 becomes 12 and
        // -0.9 becomes 0.
        e.x = static_cast<int32_t>(p.x);
        e.y = static_cast<int32_t>(p.y);
        e.source = g_src_widget;
        source->onDragMove(e);
    }
    return G_SOURCE_CONTINUE;
}

void endToolkitDrag()
{
    stopPointerPoll();
    if (!g_dragRunning)
        return;
    // Cleared before the callback, so IsToolkitDragRunning is already false inside onDragEnd and a
    // nested call returns early.
    g_dragRunning = false;
    if (ui::Widget* source = g_src_widget.widget())
        source->onDragEnd();
    if (g_dragWindow && !g_dragWindowAlive.expired())
        g_dragWindow->d_func()->dragBeginGuard = nullptr;
    g_dragWindow = nullptr;
    // Cleared last, so onDragEnd can still read it. From here on, an offer without files or text
    // finds no source and is refused.
    g_src_widget.clear();
}

// Replies with the same marker string whatever target is asked for; 8 is the number of bits per
// data unit, as for any byte string.
void onDragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer)
{
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(kDragDataString), static_cast<gint>(strlen(kDragDataString)));
}

void onDragEnd(GtkWidget*, GdkDragContext*, gpointer) { endToolkitDrag(); }

// Empty until setItemImageMaker installs a maker; until then addItem falls back to blankItem.
DragSession::ItemImageMaker& imageMaker()
{
    static DragSession::ItemImageMaker maker;
    return maker;
}

cairo_surface_t* blankItem(ui::Size size, Color background)
{
    // Rounds up and keeps at least one pixel, so a size of 40.2 by 0 gives a surface of 41 by 1.
    // The caller owns the result.
    const int w = std::max(1, static_cast<int>(std::ceil(size.width)));
    const int h = std::max(1, static_cast<int>(std::ceil(size.height)));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, background.redf(), background.greenf(), background.bluef(), background.alphaf());
    cairo_paint(cr);
    cairo_destroy(cr);
    return s;
}

} // namespace

// Tests files, then text, then the toolkit's own drag, in the same order as DeliverDrop, so the
// kind that was judged is also the kind delivered.
int ChooseDragOperation(const ui::Window& window, const DragOffer& offer)
{
    // Files and text from outside land only on a window that takes drops;
    // the program's own drags go back to their source widget.
    if (!offer.files.empty())
        return window.isDragDropEnabled() && window.dragAcceptsFiles(offer.files) ? DragOperationCopy
                                                                                    : DragOperationNone;
    if (offer.hasText)
        return window.isDragDropEnabled() && window.dragAcceptsText() ? DragOperationCopy : DragOperationNone;
    // A living source widget decides here, not offer.toolkitDrag.
    return g_src_widget.widget() ? DragOperationMove : DragOperationNone;
}

bool DeliverDrop(ui::Window& window, DragOffer&& offer)
{
    // Tested again because the window may have stopped taking drops between the decision and the
    // arrival of the data.
    if ((!offer.files.empty() || offer.hasText) && !window.isDragDropEnabled())
        return false;
    if (!offer.files.empty()) {
        window.onDropFiles(std::move(offer.files));
        return true;
    }
    if (offer.hasText) {
        // Line breaks become bars, so two lines "a" and "b" reach the window as "a|b".
        std::replace(offer.text.begin(), offer.text.end(), '\n', '|');
        window.onDropText(offer.text);
        return true;
    }
    if (ui::Widget* source = g_src_widget.widget()) {
        // The drag is over: no moves between the drop and the end.
        stopPointerPoll();
        DropEvent e;
        e.source = g_src_widget;
        source->onDrop(e);
        // The widget's verdict becomes the success flag that onDragDataReceived passes to
        // gtk_drag_finish.
        return e.handled;
    }
    return false;
}

qv::vector<std::string> get_files(std::string_view uriList)
{
    qv::vector<std::string> files;
    size_t pos = 0;
    while (pos < uriList.size()) {
        // In "ab\r\ncd" the first line ends at index 3 and loses its \r below, and the next starts
        // at 4. The last line needs no newline: it runs to the end of the text.
        size_t end = uriList.find('\n', pos);
        if (end == std::string_view::npos)
            end = uriList.size();
        std::string line(uriList.substr(pos, end - pos));
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Lines starting with # are comments in the text/uri-list format.
        if (line.empty() || line[0] == '#')
            continue;
        // Gives null for anything that is not a valid local file URI; such entries are skipped
        // without an error.
        if (gchar* path = g_filename_from_uri(line.c_str(), nullptr, nullptr)) {
            files.push_back(path);
            g_free(path);
        }
    }
    return files;
}

bool DraggedFiles::offered(GdkDragContext* context) { return hasTarget(context, kUriList); }

void DraggedFiles::motion(GtkWidget* view, GdkDragContext* context, guint time, Decide decide)
{
    FilesOfDrag* f = filesOf(context);
    // Once the list is known, each motion asks decide afresh, so the answer can change as the drag
    // moves between views.
    if (f->state == FilesOfDrag::State::Known) {
        gdk_drag_status(context, toAction(decideFiles(decide, f->files)), time);
        return;
    }
    // Taken provisionally until the files are known: a source drops
    // nothing on a target that refuses it, and a drop meanwhile waits.
    f->statusView = view;
    // The latest motion replaces the callback, view and time of earlier ones, so received()
    // answers for where the pointer is now.
    f->statusDecide = std::move(decide);
    f->statusTime = time;
    fetchFiles(view, context, f, time);
    gdk_drag_status(context, GDK_ACTION_COPY, time);
}

// Cancels only the status still owed. The fetch and its result stay with the drag, which matters
// because GTK also emits drag-leave just before drag-drop.
void DraggedFiles::leave(GtkWidget* view, GdkDragContext* context)
{
    FilesOfDrag* f = filesOf(context);
    // A late leave from one view must not wipe the entry of another view that the pointer has
    // entered since.
    if (f->statusView == view) {
        f->statusView = nullptr;
        f->statusDecide = nullptr;
    }
}

void DraggedFiles::drop(GtkWidget* view, GdkDragContext* context, guint time, Decide decide, Deliver deliver)
{
    FilesOfDrag* f = filesOf(context);
    // The drop supersedes any status still owed: the next answer to the source is the finish.
    f->statusView = nullptr;
    f->statusDecide = nullptr;
    if (f->state == FilesOfDrag::State::Known) {
        finishDrop(context, decide, deliver, time, f->files);
        return;
    }
    // The source waits for gtk_drag_finish, so the drop can be parked here until received()
    // completes it.
    f->dropWaiting = true;
    f->dropDecide = std::move(decide);
    f->dropDeliver = std::move(deliver);
    f->dropTime = time;
    // Does nothing when a motion has already asked for the list; a drop without one starts the
    // fetch here.
    fetchFiles(view, context, f, time);
}

// Returns true for every URI list, used or not, so that onDragDataReceived leaves the drag alone.
bool DraggedFiles::received(GdkDragContext* context, GtkSelectionData* data)
{
    if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string(kUriList))
        return false;
    FilesOfDrag* f = filesOf(context);
    // A repeated reply is ignored and the first list stands.
    if (f->state == FilesOfDrag::State::Known)
        return true;
    f->state = FilesOfDrag::State::Known;
    f->files = offerFrom(data).files;
    if (f->dropWaiting) {
        f->dropWaiting = false;
        // The context may go with the finish: keep it until this is done.
        g_object_ref(context);
        // Taken out of the record before any window code runs, so no stored callback is left to
        // run twice.
        const Decide decide = std::move(f->dropDecide);
        const Deliver deliver = std::move(f->dropDeliver);
        f->dropDecide = nullptr;
        f->dropDeliver = nullptr;
        finishDrop(context, decide, deliver, f->dropTime, f->files);
        g_object_unref(context);
        return true;
    }
    // Replaces the provisional copy status from motion() with the real answer. If the pointer has
    // left the view, statusDecide is empty and nothing is sent.
    if (f->statusDecide)
        gdk_drag_status(context, toAction(decideFiles(f->statusDecide, f->files)), f->statusTime);
    return true;
}

void ConnectDropTarget(GtkWidget* view, ui::Window& owner)
{
    // No default behaviour is requested, so the handlers below must report the status, request the
    // data and finish the drag themselves.
    gtk_drag_dest_set(view, static_cast<GtkDestDefaults>(0), nullptr, 0,
                      static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE));
    gtk_drag_dest_set_target_list(view, destinationTargets());
    g_signal_connect(view, "drag-motion", GUARDED_CALLBACK(onDragMotion), &owner);
    g_signal_connect(view, "drag-leave", GUARDED_CALLBACK(onDragLeave), &owner);
    g_signal_connect(view, "drag-drop", GUARDED_CALLBACK(onDragDrop), &owner);
    g_signal_connect(view, "drag-data-received", GUARDED_CALLBACK(onDragDataReceived), &owner);
    // These last two signals serve the sending side and fire on a view from which doDrag started a
    // drag.
    g_signal_connect(view, "drag-data-get", GUARDED_CALLBACK(onDragDataGet), &owner);
    g_signal_connect(view, "drag-end", GUARDED_CALLBACK(onDragEnd), &owner);
}

void DisconnectDropTarget(GtkWidget* view)
{
    if (!view)
        return;
    g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(onDragMotion), nullptr);
    g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(onDragLeave), nullptr);
    g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(onDragDrop), nullptr);
    g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(onDragDataReceived), nullptr);
    g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(onDragDataGet), nullptr);
    g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(onDragEnd), nullptr);
    gtk_drag_dest_unset(view);
}

struct DragSession::Impl
{
    ui::Size itemSize;
    // One owned surface per item, in the order added; doDrag stacks them in this order.
    std::vector<cairo_surface_t*> images;

    ~Impl()
    {
        for (cairo_surface_t* s : images)
            cairo_surface_destroy(s);
    }
};

DragSession::DragSession(ui::AnyWidget source, ui::Size itemSize) : m(std::make_unique<Impl>())
{
    m->itemSize = itemSize;
    // The destructor does not reset this, so the session object may go away while the drag
    // continues; endToolkitDrag clears it.
    g_src_widget = source;
}

DragSession::~DragSession() = default;

// Hands back the previous maker, so a caller can put it back later.
DragSession::ItemImageMaker DragSession::setItemImageMaker(ItemImageMaker maker)
{
    ItemImageMaker old = std::move(imageMaker());
    imageMaker() = std::move(maker);
    return old;
}

void DragSession::addItem(PaintFn paint, Color background)
{
    // A missing maker, or one that returns null, costs only the picture: a plain background stands
    // in and itemCount still rises. A returned surface becomes the session's to destroy.
    cairo_surface_t* s = imageMaker() ? imageMaker()(m->itemSize, paint, background) : nullptr;
    m->images.push_back(s ? s : blankItem(m->itemSize, background));
}

std::size_t DragSession::itemCount() const { return m->images.size(); }

void DragSession::doDrag(ui::Point screenPoint, ui::Point grabOffset)
{
    Application* app = Application::instance();
    ui::Window* window = app ? app->activeWindow() : nullptr;
    GtkWidget* view = window ? ContentViewOf(*window) : nullptr;
    // Without an active window that has a content view, or without items, no drag starts and the
    // drag globals stay as they were.
    if (!view || m->images.empty())
        return;

    // One icon: the items stacked downward, the pointer at the grab offset
    // of the first one.
    const int w = std::max(1, static_cast<int>(std::ceil(m->itemSize.width)));
    const int h = std::max(1, static_cast<int>(std::ceil(m->itemSize.height)));
    // Three items of 100 by 20 give an icon of 100 by 60, painted at y 0, 20 and 40.
    cairo_surface_t* icon = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h * static_cast<int>(m->images.size()));
    cairo_t* cr = cairo_create(icon);
    for (size_t i = 0; i < m->images.size(); ++i) {
        cairo_set_source_surface(cr, m->images[i], 0, static_cast<double>(i) * h);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    // GTK takes the hot spot from the negated device offset: a grab offset of (10, 5) puts that
    // pixel under the pointer. It is set after painting because it would shift the drawing too.
    cairo_surface_set_device_offset(icon, -grabOffset.x, -grabOffset.y);

    const ui::Point local = window->fromScreen(screenPoint);
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    // The toolkit's target is the only one offered, so onDragMotion finds neither files nor text
    // and the decision rests on the source widget.
    gtk_target_list_add(targets, gdk_atom_intern_static_string(kDragDataType), GTK_TARGET_SAME_APP, InfoToolkit);
    // Returns a copy that must be freed, or null when no event is being handled.
    GdkEvent* event = gtk_get_current_event();
    GdkDragContext* context = gtk_drag_begin_with_coordinates(
        view, targets, static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE), 1, event,
        static_cast<int>(local.x), static_cast<int>(local.y));
    if (event)
        gdk_event_free(event);
    gtk_target_list_unref(targets);
    // Without a context no drag began, and the running state must not be set: no drag-end would
    // come to clear it.
    if (context) {
        gtk_drag_set_icon_surface(context, icon);
        g_dragRunning = true;
        g_dragWindow = window;
        g_dragWindowAlive = window->liveness();
        // Starting from the current position means that a pointer at rest causes no onDragMove.
        g_lastPointer = GetMousePos();
        // Polls about 60 times a second. A timer still running is kept, because only one id is
        // stored and a second timer could not be stopped.
        if (!g_pollTimer)
            g_pollTimer = g_timeout_add(16, GUARDED_SOURCE(pollPointer, G_SOURCE_CONTINUE), nullptr);
    }
    // GTK keeps its own reference to the icon; this gives up the local one.
    cairo_surface_destroy(icon);
}

// Covers drags started by doDrag, not those coming in from other programs.
bool IsToolkitDragRunning() { return g_dragRunning; }
