/*
 * Gives the shared template's selection and paste functions curve-specific names; each call passes
 * straight through, so their behaviour is ArpCurveListView's for XS_Curve.
 */
#include "app/CurveListView.h"

CurveListView::CurveListView(ui::Window& window, XView* view) : ArpCurveListView<XS_Curve>(window, view) {}

CurveListView::~CurveListView() = default;

qv::vector<XS_Curve*> CurveListView::selectedCurves() const { return selectedItems(); }

int CurveListView::selectedCurvesCount() const { return selectedItemsCount(); }

void CurveListView::pasteCurves(const qv::vector<XS_Curve*>& items, int position) { pasteItems(items, position); }
