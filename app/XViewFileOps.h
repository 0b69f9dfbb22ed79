#pragma once
// The document view's operations on the open file as a whole: the summary
// line, the text catalogue and the removal of unused waveforms. The texts
// are built here from the document and the view state the caller passes;
// XView's members (XViewFileOps.cpp) gather that state and show the results.
#include "ui/WindowId.h"

#include <functional>
#include <string>

class MidiDevice;
class X7_Document;
template <class T>
class XS_Bank;
class XS_Perf;
class XS_Wave;

// The summary line: "Version: %s" and the counts, joined by "  ｜  ".
// `libraryTab` is the selected library tab (-1 none); the banks are those the
// waveform and performance lists show (null for none).
std::string FileInfoText(X7_Document& document, int libraryTab, const XS_Bank<XS_Wave>* waveBank,
                         const XS_Bank<XS_Perf>* perfBank);

// The summary line as the window draws it: the fullwidth bar of the
// separator, which the interface fonts lack, as the plain bar "|".
std::string FileInfoShown(const std::string& info);

// The catalogue: live sets, performances, waveforms, arpeggios and curves,
// bank by bank, LF line ends. The device prints the performance locations and
// the category names (none: empty texts).
std::string FileCatalogText(const X7_Document& document, MidiDevice* device);

// Writes the catalogue; false, after "Cannot save file" with the path and
// why, when the file cannot be written.
bool WriteFileCatalog(const X7_Document& document, MidiDevice* device, const std::string& path);

// Removes the duplicates that equal a kept waveform and the waveforms no
// performance plays; returns how many went. `report` (when given) receives
// what the command tells: "Removed %s" or "No waveforms removed", and, for
// a damaged file, the waveforms it left alone and why, or why it cannot
// judge any.
int RemoveDuplicateAndUnusedWaves(X7_Document& document, std::string* report = nullptr);

// The search dialog of XView::search over a hidden list: answers the chosen
// row of the list, -1 for OK without a hit, -2 for any other ending. The
// default runs ListSearchDlg modally; tests install their own and get the
// previous one back.
class NListView;
using SearchDialogRunner = std::function<int(WindowId parent, const std::string& title, NListView& list)>;
SearchDialogRunner SetSearchDialogRunner(SearchDialogRunner runner);
int RunSearchDialog(WindowId parent, const std::string& title, NListView& list);
