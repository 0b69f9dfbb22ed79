// The virtual list model of a list's table: the row index in the iterator,
// no copied data; a row count fixed when the model is made.
#include "platform/NListViewGtkPrivate.h"

static void fw_list_model_iface_init(GtkTreeModelIface* iface);
G_DEFINE_TYPE_WITH_CODE(FwListModel, fw_list_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, fw_list_model_iface_init))

static void fw_list_model_init(FwListModel* m)
{
    // With no rows, setIter refuses every index until the real count is stored here.
    m->rows = 0;
    m->stamp = NewModelStamp();
    m->list = nullptr;
}

static void fw_list_model_class_init(FwListModelClass*) {}

namespace {

FwListModel* asModel(GtkTreeModel* m) { return reinterpret_cast<FwListModel*>(m); }

// The other calls fill their iterators through this one range check. With 3 rows, stepping on from
// row 2 asks for row 3 and is refused, and stepping back from row 0 asks for -1 and is refused
// too.
gboolean setIter(FwListModel* m, GtkTreeIter* it, int row)
{
    if (row < 0 || row >= m->rows)
        return EmptyModelIter(it);
    // The row number itself is packed into the pointer field, so an iterator owns no memory and
    // needs no freeing.
    return FillModelIter(it, m->stamp, GINT_TO_POINTER(row));
}

GtkTreeModelFlags modelFlags(GtkTreeModel*)
{
    // An iterator holds just an index and the row count is fixed, so it stays usable as long as
    // the model does.
    return static_cast<GtkTreeModelFlags>(GTK_TREE_MODEL_LIST_ONLY | GTK_TREE_MODEL_ITERS_PERSIST);
}

gboolean modelGetIter(GtkTreeModel* tm, GtkTreeIter* it, GtkTreePath* path)
{
    // A flat list knows paths of depth 1 only. The test also keeps an empty path from having its
    // first index read.
    if (gtk_tree_path_get_depth(path) != 1)
        return FALSE;
    return setIter(asModel(tm), it, gtk_tree_path_get_indices(path)[0]);
}

GtkTreePath* modelGetPath(GtkTreeModel*, GtkTreeIter* it) { return gtk_tree_path_new_from_indices(rowOf(it), -1); }

void modelGetValue(GtkTreeModel* tm, GtkTreeIter* it, gint, GValue* value)
{
    // GTK may ask for any row it still knows; rows the list no longer has
    // answer "".
    FwListModel* m = asModel(tm);
    g_value_init(value, G_TYPE_STRING);
    const int row = rowOf(it);
    // The row is checked against the list's present count, not the model's own. If the model was
    // made for 10 rows and the list has since shrunk to 4, row 7 gets the empty text.
    if (m->list && row < m->list->rows() && m->list->columns() > 0)
        g_value_set_string(value, m->list->itemText(row, 0).c_str());
    else
        g_value_set_string(value, "");
}

gboolean modelIterNext(GtkTreeModel* tm, GtkTreeIter* it) { return setIter(asModel(tm), it, rowOf(it) + 1); }
gboolean modelIterPrevious(GtkTreeModel* tm, GtkTreeIter* it) { return setIter(asModel(tm), it, rowOf(it) - 1); }

gboolean modelIterChildren(GtkTreeModel* tm, GtkTreeIter* it, GtkTreeIter* parent)
{
    return parent ? FALSE : setIter(asModel(tm), it, 0);
}

gboolean modelIterHasChild(GtkTreeModel*, GtkTreeIter*) { return FALSE; }
// A null iterator stands for the top level in GTK's tree model calls, so it counts the rows; a
// real row has no children.
gint modelIterNChildren(GtkTreeModel* tm, GtkTreeIter* it) { return it ? 0 : asModel(tm)->rows; }

gboolean modelIterNthChild(GtkTreeModel* tm, GtkTreeIter* it, GtkTreeIter* parent, gint n)
{
    return parent ? FALSE : setIter(asModel(tm), it, n);
}

gboolean modelIterParent(GtkTreeModel*, GtkTreeIter*, GtkTreeIter*) { return FALSE; }

} // namespace

static void fw_list_model_iface_init(GtkTreeModelIface* iface)
{
    SetTextModelCalls(iface, {modelFlags, modelGetIter, modelGetPath, modelGetValue, modelIterNext, modelIterPrevious,
                              modelIterChildren, modelIterHasChild, modelIterNChildren, modelIterNthChild,
                              modelIterParent});
}
