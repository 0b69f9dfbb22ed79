#pragma once
// What the GTK parts of NListView and NTreeView share: a GtkTreeView whose
// rows and cells the program paints itself (GTK's own rows stay
// transparent), in a scroller, over a model of the program's own whose
// iterators carry a row or a node.
#include "core/Color.h"
#include "ui/Geometry.h"

#include <gtk/gtk.h>
#include <optional>

struct FwPaintedCell;

// The widget part that paints the cells of its painting cell renderers.
class PaintedCellOwner
{
public:
    // Paints the cell of the row in cell->iter into area (of the row's
    // background area background).
    virtual void renderCell(FwPaintedCell* cell, cairo_t* cr, const GdkRectangle* background,
                            const GdkRectangle* area) = 0;
    // The height of every row.
    virtual int rowHeight() const = 0;

protected:
    ~PaintedCellOwner() = default;
};

extern "C" {
// A cell renderer that draws nothing itself: it hands the cell it is asked
// to render to its owner. It asks for the owner's row height and the
// least width.
struct FwPaintedCell
{
    GtkCellRenderer parent;
    // The column the renderer stands in.
    int column;
    // The row being rendered (stamp 0 before the first).
    GtkTreeIter iter;
    // The row height asked for once the owner is gone.
    int orphanHeight;
    PaintedCellOwner* owner;
};
struct FwPaintedCellClass
{
    GtkCellRendererClass parent_class;
};
}

GType fw_painted_cell_get_type();

// A painting cell renderer with no padding, packed into column with
// PaintedCellData as its data function. The column holds it.
FwPaintedCell* PackPaintedCell(GtkTreeViewColumn* column, PaintedCellOwner* owner, int columnIndex,
                               int orphanHeight);

// A new table (a reference the caller owns) with GTK's rows, selection and
// hover transparent, no row spacing, no grid lines and no search.
GtkWidget* NewPaintedTreeView();

// A new scroller (a reference the caller owns) with no frame around child.
GtkWidget* NewTreeScroller(GtkWidget* child, GtkPolicyType horizontal, GtkPolicyType vertical);

// The answers of a model of the program's own about its rows; its one
// column is the rows' text.
struct TextModelCalls
{
    GtkTreeModelFlags (*flags)(GtkTreeModel*);
    gboolean (*getIter)(GtkTreeModel*, GtkTreeIter*, GtkTreePath*);
    GtkTreePath* (*getPath)(GtkTreeModel*, GtkTreeIter*);
    void (*getValue)(GtkTreeModel*, GtkTreeIter*, gint, GValue*);
    gboolean (*next)(GtkTreeModel*, GtkTreeIter*);
    gboolean (*previous)(GtkTreeModel*, GtkTreeIter*);
    gboolean (*children)(GtkTreeModel*, GtkTreeIter*, GtkTreeIter*);
    gboolean (*hasChild)(GtkTreeModel*, GtkTreeIter*);
    gint (*childCount)(GtkTreeModel*, GtkTreeIter*);
    gboolean (*nthChild)(GtkTreeModel*, GtkTreeIter*, GtkTreeIter*, gint);
    gboolean (*parent)(GtkTreeModel*, GtkTreeIter*, GtkTreeIter*);
};
// Fills a model's interface with its answers.
void SetTextModelCalls(GtkTreeModelIface* iface, const TextModelCalls& calls);

// A stamp for a new model, never given before.
int NewModelStamp();
// Points an iterator of a model at its row (TRUE), or makes it point
// nowhere (FALSE).
gboolean FillModelIter(GtkTreeIter* it, int stamp, gpointer data);
gboolean EmptyModelIter(GtkTreeIter* it);

// A point of the table's bin window (where its rows are) in the table's
// widget coordinates.
ui::Point BinToWidget(GtkTreeView* tree, double x, double y);

// Lets a fixed-height table measure its rows again (a new row height).
void RemeasureRows(GtkTreeView* tree);

// The scroller's background: the colour, or none (transparent).
void SetScrollerBackground(GtkWidget* scroll, std::optional<Color> c);
