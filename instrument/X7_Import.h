#pragma once
// The importers of the instrument's own files and of the Motif XS
// generation: each turns the waveforms of a file into Instruments of an
// InstrumentFile (one zone and one wave per decodable keybank). They join the
// import dispatch of InstrumentFile through InstallYamahaImporters.
#include "audio/InstrumentFile.h"
#include "audio/Keybank.h"
#include "core/Vector.h"

#include <string>

class X7_Document;
namespace motif_xs {
class X0V_Document;
class XS_Keybank;
} // namespace motif_xs

// Extensions of the Zodover, MODX and Zodover M user and library files.
const qv::vector<std::string>& MG_Formats();
// Extensions of the Motif XS, Motif XF and MOXF files.
const qv::vector<std::string>& XS_Formats();

// Reads a Zodover-generation file whose extension is one of MG_Formats.
bool Import_MG(InstrumentFile& file, const std::string& path);
// Loads the file as a document of type T (X7_Document) and converts its
// waveforms; false when the load fails.
template <class T>
bool ImportYamahaDoc(InstrumentFile& file, const std::string& path);
// Reads a Motif XS-generation file whose extension is one of XS_Formats.
bool Import_XS(InstrumentFile& file, const std::string& path);

// Hands Import_MG and Import_XS, with their extensions, to the import
// dispatch. Called once at start-up.
void InstallYamahaImporters();

// The conversions behind the importers, over loaded documents: every waveform
// with data becomes one Instrument (appended to file); its keybanks become
// zones with waves of their own.
void ImportWaveforms(InstrumentFile& file, const X7_Document& doc);
void ImportWaveforms(InstrumentFile& file, const motif_xs::X0V_Document& doc);

// The zone of a Motif XS keybank (its wave index left at -1); false when the
// keybank is not imported (a format that cannot be decoded, or no frames while
// the field after the end point is set).
bool ZoneOfKeybank(const motif_xs::XS_Keybank& keybank, Keybank& zone);
