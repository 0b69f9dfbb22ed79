/*
 * Writes the patch names of a device's banks as text files for music sequencers. Each export
 * function gets a path through DawExport::promptFileSave and passes it, with a title that is never
 * left empty by choice, to a generator that builds the whole text in memory before writing it.
 * exportWith carries that sequence and shows the error box when the write fails. The three list
 * generators share forEachBank, which walks the device's "VOICES" banks and asks the caller's
 * provider for names; generateMiddevFile describes just the device and takes no names.
 */
#include "midi/zodover/DawExport.h"

#include "core/CoreApp.h"
#include "core/FileAccess.h"
#include "core/Formatter.h"
#include "core/MessageBoxes.h"
#include "core/Paths.h"
#include "midi/DeviceBank.h"
#include "midi/MidiDevice.h"

#include <cerrno>
#include <utility>

namespace {

// Stands in promptFileSave until the application installs its own prompt. The empty path reads as
// a cancelled dialog, so the pointer can be called from program start and an export then ends
// without writing.
std::string cancelSave(const std::string&, std::string_view, const std::string&, const std::string&, WindowId__*)
{
    return {};
}

const char* const kRule = "; -----------------------------------------------------------";
const char* const kDocType = "<!DOCTYPE MIDINameDocument PUBLIC \"-//MIDI Manufacturers Association//DTD "
                             "MIDINameDocument 0.7//EN\" \"http://www.midi.org/dtds/MIDINameDocument.dtd\">";

// The length of the well-formed UTF-8 sequence at the start of `text`, 0
// for none (a stray, overlong or cut byte).
size_t utf8Sequence(std::string_view text)
{
    // `text` must hold at least one byte, since byte(0) is read before any size check; xmlEscaped
    // calls this only while i is below the size.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t n = 0;
    unsigned int code = 0;
    // The lead byte fixes the length and gives the top bits of the code point. 0xC0 and 0xC1 are
    // left out because they could only begin overlong two-byte forms, and leads above 0xF4 because
    // they would pass 0x10FFFF. For C3 A9, n is 2 and code starts as 3; the loop then makes it (3
    // << 6) | 0x29 = 0xE9.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is rejected here, before the loop could read past
    // the view.
    if (text.size() < n)
        return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    // These checks need the finished code. E0 80 AF decodes to 0x2F, below 0x800, so it is
    // overlong; ED A0 80 gives 0xD800, a surrogate; F4 90 80 80 gives 0x110000. 0xFFFE and 0xFFFF
    // can be encoded in UTF-8 but are not XML characters, so they are refused too.
    const bool overlong = (n == 3 && code < 0x800) || (n == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF || code == 0xFFFE || code == 0xFFFF)
        return 0;
    return n;
}

// Text for an XML attribute or element: the five special characters as
// references; what an XML document cannot hold at all (control bytes other
// than tab and line ends, bytes that are not UTF-8), as names from damaged
// files may, becomes "?".
std::string xmlEscaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            const size_t n = utf8Sequence(text.substr(i));
            out += n ? text.substr(i, n) : std::string_view("?");
            i += n ? n : 1;
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        case '\t':
        case '\n':
        case '\r': out += c; break;
        default: out += u < 0x20 ? '?' : c;
        }
        ++i;
    }
    return out;
}

std::string authorText()
{
    const CoreApp* app = CoreApp::instance();
    return app != nullptr ? app->fullName() : std::string();
}

std::string manufacturerText(const MidiDevice* device)
{
    return device->maker().empty() ? std::string("Generic") : device->maker();
}

std::string resolvedTitle(const MidiDevice* device, const std::string& title)
{
    return title.empty() ? device->modelName() : title;
}

bool isPlaceholder(const std::string& name)
{
    return name == "(empty)" || name == "---";
}

// Each bank of the device's list with its names, placeholders given by
// `placeholder(bank, program)`.
template <class F>
void forEachBank(MidiDevice* device, const PatchNameProvider& names, F&& visit)
{
    // Calling an empty std::function throws std::bad_function_call. Without a provider no bank is
    // visited, and the generators still write a file with its fixed parts but no bank sections.
    if (!names)
        return;
    const BankSet banks(device, "VOICES");
    for (const DeviceBank* bank : banks.banks)
        visit(*bank, names(bank));
}

// The high byte of the bank number is the bank MSB and the low byte the LSB: bank 0x4021 becomes
// Patch(0x40, 0x21, program). The generators split bank numbers the same way.
std::string programText(MidiDevice* device, uint16_t bank, int program)
{
    return device->printProgram(Patch(bank >> 8, bank & 0xFF, program));
}

std::string tabs(int n)
{
    return std::string(std::size_t(n), '\t');
}

bool writeText(const std::string& path, const std::string& text)
{
    return !path.empty() && qv::string_to_file(text, path);
}

// Right after the write failed: errno still tells why.
void reportFailure(const std::string& path)
{
    qv::error(qv::cannot_save_text(path, errno), "Error");
}

using Generator = bool (*)(MidiDevice*, const std::string&, const PatchNameProvider&, const std::string&);

// Asks for the file and writes it: the chosen path (empty when cancelled)
// and whether it was written.
std::pair<std::string, bool> exportWith(MidiDevice* device, const PatchNameProvider& names, const std::string& title,
                                        const char* filter, Generator generate)
{
    // Three results are possible: an empty path with false for no device or a cancelled prompt, a
    // path with false for a failed write, and a path with true. exportDP relies on the first two
    // being different.
    if (device == nullptr)
        return {};
    const std::string name = resolvedTitle(device, title);
    const std::string path = DawExport::promptFileSave(filter, "Save", name, std::string(), nullptr);
    if (path.empty())
        return {};
    // Clears any error left by earlier calls, so that reportFailure does not show an old one if
    // the generator fails without setting errno.
    errno = 0;
    const bool written = generate(device, path, names, name);
    if (!written)
        reportFailure(path);
    return {path, written};
}

qv::vector<std::string> writtenOnly(const std::pair<std::string, bool>& result)
{
    return result.second ? qv::vector<std::string>{result.first} : qv::vector<std::string>();
}

} // namespace

DawExport::PromptFileSaveFunction DawExport::promptFileSave = &cancelSave;

bool generateInsFile(MidiDevice* device, const std::string& path, const PatchNameProvider& names,
                     const std::string& title)
{
    if (device == nullptr)
        return false;
    std::string out;
    out += std::string(kRule) + "\n";
    out += qv::sprintf("; Cakewalk Instrument Definition File for %s\n", title);
    out += qv::sprintf("; Generated by %s\n", authorText());
    out += std::string(kRule) + "\n\n";
    out += ".Patch Names\n\n";
    // Bank definitions belong in a later section of the file than the names, so they are gathered
    // here while the names are written. One pass is enough, and the provider is asked once per
    // bank.
    std::string definitions;
    forEachBank(device, names, [&](const DeviceBank& bank, const qv::vector<std::string>& list) {
        out += qv::sprintf("[%s]\n", bank.name);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string& name = list[i];
            out += qv::sprintf("%d=%s\n", int(i),
                               isPlaceholder(name) ? programText(device, bank.bank, int(i)) : name);
        }
        out += "\n";
        // The definition numbers a bank as MSB * 128 + LSB, not as the 16-bit value: bank 0x4021
        // gives 64 * 128 + 33 = 8225.
        definitions += qv::sprintf("Patch[%d]=%s\n", (bank.bank >> 8) * 128 + (bank.bank & 0xFF), bank.name);
    });
    out += std::string(kRule) + "\n";
    out += ".Instrument Definitions\n\n";
    out += qv::sprintf("[%s]\n", title);
    out += definitions;
    out += "Patch[*]=1..128\n";
    return writeText(path, out);
}

bool generatePatchScriptFile(MidiDevice* device, const std::string& path, const PatchNameProvider& names,
                             const std::string& title)
{
    if (device == nullptr)
        return false;
    std::string out;
    out += "[cubase parse file]\n";
    out += "[parser version 0001]\n";
    out += qv::sprintf("[comment] Generated by %s\n\n", authorText());
    out += "[creators first name]Tovan\n";
    out += "[creators last name]Drusell\n";
    out += qv::sprintf("[device manufacturer]%s\n", manufacturerText(device));
    out += qv::sprintf("[device name]%s\n", title);
    out += qv::sprintf("[script name]%s Voices\n", title);
    out += "[script version]version 1.0\n\n";
    out += "[define patchnames]\n\n";
    out += "[mode] VOICE MODE\n\n";
    forEachBank(device, names, [&](const DeviceBank& bank, const qv::vector<std::string>& list) {
        out += qv::sprintf("[g1] %s\n", bank.name);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string& name = list[i];
            const std::string text =
                isPlaceholder(name)
                    ? qv::sprintf("%s:%s", device->printBank(bank.bank), programText(device, bank.bank, int(i)))
                    : name;
            out += qv::sprintf("[p2, %d, %d, %d] %s\n", int(i), bank.bank >> 8, bank.bank & 0xFF, text);
        }
        out += "\n";
    });
    out += "[end]\n";
    return writeText(path, out);
}

bool generateMidnamFile(MidiDevice* device, const std::string& path, const PatchNameProvider& names,
                        const std::string& title)
{
    if (device == nullptr)
        return false;
    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += std::string(kDocType) + "\n\n";
    out += "<MIDINameDocument>\n";
    out += tabs(1) + qv::sprintf("<Author>%s</Author>\n", xmlEscaped(authorText()));
    out += tabs(1) + "<MasterDeviceNames>\n";
    out += tabs(2) + qv::sprintf("<Manufacturer>%s</Manufacturer>\n", xmlEscaped(manufacturerText(device)));
    out += tabs(2) + qv::sprintf("<Model>%s</Model>\n", xmlEscaped(title));
    out += tabs(2) + "<CustomDeviceMode Name=\"Mode 1\" >\n";
    out += tabs(3) + "<ChannelNameSetAssignments>\n";
    // All sixteen channels are assigned to the one name set, whose name must match the
    // ChannelNameSet element below.
    for (int channel = 1; channel <= 16; ++channel)
        out += tabs(4) + qv::sprintf("<ChannelNameSetAssign Channel=\"%d\" NameSet=\"%s\" />\n", channel, "Name Set 1");
    out += tabs(3) + "</ChannelNameSetAssignments>\n";
    out += tabs(2) + "</CustomDeviceMode>\n";
    out += tabs(2) + qv::sprintf("<ChannelNameSet Name=\"%s\" >\n", "Name Set 1");
    out += tabs(3) + "<AvailableForChannels>\n";
    for (int channel = 1; channel <= 16; ++channel)
        out += tabs(4) + qv::sprintf("<AvailableChannel Channel=\"%d\" Available=\"true\" />\n", channel);
    out += tabs(3) + "</AvailableForChannels>\n";
    forEachBank(device, names, [&](const DeviceBank& bank, const qv::vector<std::string>& list) {
        out += tabs(3) + qv::sprintf("<PatchBank Name=\"%s\" >\n", xmlEscaped(bank.name));
        out += tabs(4) + "<MIDICommands>\n";
        // Controllers 0 and 32 are MIDI's Bank Select MSB and LSB: bank 0x4021 gives the values 64
        // and 33.
        out += tabs(5) + qv::sprintf("<ControlChange Control=\"0\" Value=\"%d\" />\n", bank.bank >> 8);
        out += tabs(5) + qv::sprintf("<ControlChange Control=\"32\" Value=\"%d\" />\n", bank.bank & 0xFF);
        out += tabs(4) + "</MIDICommands>\n";
        out += tabs(4) + "<PatchNameList>\n";
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string& name = list[i];
            const std::string text = isPlaceholder(name) ? programText(device, bank.bank, int(i)) : name;
            // Number counts from 1 with at least three digits, while ProgramChange keeps the
            // zero-based MIDI value: the first entry has Number "001" and ProgramChange "0".
            // Escaping comes after the placeholder is replaced, so the program text is covered as
            // well.
            out += tabs(5) + qv::sprintf("<Patch Number=\"%03d\" Name=\"%s\" ProgramChange=\"%d\" />\n", int(i) + 1,
                                         xmlEscaped(text), int(i));
        }
        out += tabs(4) + "</PatchNameList>\n";
        out += tabs(3) + "</PatchBank>\n";
    });
    out += tabs(2) + "</ChannelNameSet>\n";
    out += tabs(1) + "</MasterDeviceNames>\n";
    out += "</MIDINameDocument>\n";
    return writeText(path, out);
}

bool generateMiddevFile(MidiDevice* device, const std::string& path, const std::string& title)
{
    if (device == nullptr)
        return false;
    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += std::string(kDocType) + "\n\n";
    out += "<MIDIDeviceTypes>\n";
    out += tabs(1) + qv::sprintf("<Author>%s</Author>\n", xmlEscaped(authorText()));
    out += tabs(1) + qv::sprintf("<MIDIDeviceType Manufacturer=\"%s\" Model=\"%s\" SupportsGeneralMIDI=\"true\" "
                                 "SupportsMMC=\"false\" IsSampler=\"false\" IsDrumMachine=\"false\" "
                                 "IsMixer=\"false\" IsEffectUnit=\"false\" >\n",
                                 xmlEscaped(manufacturerText(device)), xmlEscaped(title));
    out += tabs(2) + "<DeviceID Min=\"1\" Max=\"16\" Default=\"1\" Base=\"1\" />\n";
    out += tabs(2) + "<Receives MaxChannels=\"16\" MTC=\"false\" Clock=\"true\" Notes=\"true\" "
                     "ProgramChanges=\"true\" BankSelectMSB=\"true\" BankSelectLSB=\"true\" "
                     "PanDisruptsStereo=\"false\" />\n";
    out += tabs(2) + "<Transmits MaxChannels=\"1\" MTC=\"false\" Clock=\"true\" Notes=\"true\" "
                     "ProgramChanges=\"true\" BankSelectMSB=\"true\" BankSelectLSB=\"true\" />\n";
    out += tabs(1) + "</MIDIDeviceType>\n";
    out += "</MIDIDeviceTypes>\n";
    return writeText(path, out);
}

qv::vector<std::string> exportSonar(MidiDevice* device, PatchNameProvider names, std::string title)
{
    return writtenOnly(exportWith(device, names, title, "Instrument Definition Files (*.ins)", &generateInsFile));
}

qv::vector<std::string> exportCubase(MidiDevice* device, PatchNameProvider names, std::string title)
{
    return writtenOnly(exportWith(device, names, title, "Patch Script Files (*.txt)", &generatePatchScriptFile));
}

qv::vector<std::string> exportDP(MidiDevice* device, PatchNameProvider names, std::string title)
{
    const auto midnam = exportWith(device, names, title, "Midnam Files (*.midnam)", &generateMidnamFile);
    // An empty path means no device or a cancelled prompt. Returning here also keeps
    // manufacturerText below from dereferencing a null device.
    if (midnam.first.empty())
        return {};
    qv::vector<std::string> written = writtenOnly(midnam);
    // The second name is derived, not asked for: a device with no maker gives "Generic.middev" in
    // the folder of the chosen file.
    const std::string middev = qv::sprintf("%s/%s.middev", GetParentPath(midnam.first), manufacturerText(device));
    // The first write may have left its own error in errno, which must not be reported for this
    // file.
    errno = 0;
    if (generateMiddevFile(device, middev, resolvedTitle(device, title)))
        written.push_back(middev);
    else
        reportFailure(middev);
    return written;
}
