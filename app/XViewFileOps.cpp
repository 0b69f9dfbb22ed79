// The file operations of the document view: the information line, the text
// catalogue, the removal of unused and duplicate waveforms and the searches.
#include "app/XView.h"

#include "core/Formatter.h"

std::string XView::fileInfo()
{
    X7_Document* doc = xdoc();
    return doc ? qv::sprintf("Version: %s", doc->version) : std::string();
}

void XView::exportFileCatalog() {}
void XView::removeUnusedWaveforms() {}
void XView::removeDuplicateWaveforms() {}
void XView::search() {}
void XView::searchWaves() {}
void XView::searchArps() {}
void XView::searchCurves() {}
void XView::searchPatches() {}
void XView::searchLives() {}
