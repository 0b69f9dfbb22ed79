/*
 * Instantiates the drawn control for its two bases, matching the header's extern declarations.
 */
#include "ui/DrawableCtrl.h"

namespace ui {

template class DrawableCtrl<Widget>;
template class DrawableCtrl<CompositeWidget>;

} // namespace ui
