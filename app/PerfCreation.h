#pragma once
// Performances made from waveforms: one AWM2 performance per waveform in
// consecutive slots, or one drum kit whose keys play the waveforms in turn.
// These fill the document; the performance list's createPerf_AWM2 and
// createPerf_Drums add the selection, refresh and undo step around them.
#include "core/Vector.h"

#include <optional>

class MidiDevice;
class X7_Document;
template <class T>
class XS_Bank;
class XS_Perf;
class XS_Wave;

// The first key record of a drum kit that gets a waveform, and the last.
inline constexpr int kFirstDrumKey = 12;
inline constexpr int kLastDrumKey = 72;

// Fills slots row, row + 1, ... with AWM2 performances of the waveforms (a
// skipped waveform keeps its slot), asking before an occupied slot is
// overwritten (No skips it, Cancel stops). Returns the performances made;
// nothing, after "Please select a Performance in Performances List!", when
// the row names no slot of the bank, or without a bank.
std::optional<qv::vector<XS_Perf*>> CreateAWM2Perfs(X7_Document& document, XS_Bank<XS_Perf>* bank, int row,
                                                    const qv::vector<XS_Wave*>& waveforms, MidiDevice* device);

// Makes the slot at row a drum kit "New Drum Kit" whose key records 12 to 72
// play the waveforms with data in order. Returns the performance; null when
// nothing was made (no bank, no slot, No to the overwrite question, no
// template for the version).
XS_Perf* CreateDrumPerf(X7_Document& document, XS_Bank<XS_Perf>* bank, int row, const qv::vector<XS_Wave*>& waveforms,
                        MidiDevice* device);
