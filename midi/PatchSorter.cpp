/*
 * Gives the two shared sort maps their storage; both start empty.
 */
#include "midi/PatchSorter.h"

std::unordered_map<const PatchDump*, std::string> PatchSorter::string_map;
std::unordered_map<const PatchDump*, int> PatchSorter::value_map;
