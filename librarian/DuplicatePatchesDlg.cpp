// The duplicate patches dialog and the librarian window's removal of
// duplicate patches.
#include "librarian/LibraryView.h"

void LibraryView::removeDuplicates() {}
