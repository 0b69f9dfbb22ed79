#pragma once
// The transfers of patches between a librarian window and the instrument,
// each a background progress run. The work talks to the instrument on a
// worker thread, patch by patch, receiving into dumps of its own and sending
// copies; every change of the library, and the names stored with the
// device, happen on the GUI thread in tasks the work posts ahead of its
// step, so the window can paint the library while the run goes on.
#include "midi/MidiMessage.h"

#include <set>
#include <string>

class BankSet;
class LibraryView;

namespace librarian {

void receiveAll(LibraryView& view, const BankSet& banks);
void receivePatches(LibraryView& view, const std::set<Patch>& patches, const std::string& title);
void transmitAll(LibraryView& view, const BankSet& banks);
void transmitPatches(LibraryView& view, const std::set<Patch>& patches, const std::string& title);

// True on the GUI thread, and in a process that has no application core
// (the library's own tests): what may change a library.
bool mayChangeLibrary();

} // namespace librarian
