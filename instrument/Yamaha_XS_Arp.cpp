// The user arpeggio of a Motif XS or Motif XF file and its "DARP" data: tagged
// blocks with the phrase header, MIDI-like event tracks, the arpeggio and
// track settings and the phrase records.
#include "instrument/Yamaha_XS.h"

#include "core/Archive.h"
#include "core/Formatter.h"

#include <algorithm>
#include <climits>

namespace motif_xs {

namespace {

// init() applies these values and the "TRKa" branch of readData() applies them again, so an
// arpeggio whose data has no such block still ends up with usable track settings.
constexpr std::array<uint8_t, 15> kTrackDefaults{3, 1, 1, 0, 0, 0, 100, 0, 100, 0, 0, 100, 0, 100, 100};

// A 4-byte length and that many bytes (as far as the data reaches), as text
// up to the first 0x00 or 0xFF byte.
std::string readCountedText(Archive& a)
{
    const long long length = a.readValue_BE(4);
    // Limits a damaged length to what remains: a stated length of 100 with 12 bytes left reads 12.
    // The max() keeps the remainder from going negative.
    const long long left = std::max<long long>(0, a.size() - a.pos());
    return std::string(a.readText(static_cast<int>(std::min(length, left))));
}

void writeCountedText(Archive& a, const std::string& text)
{
    a.writeValue_BE(static_cast<unsigned>(text.size()), 4);
    a.writeText(text, -1);
}

template <size_t N>
void readBytes(Archive& a, std::array<uint8_t, N>& out)
{
    for (uint8_t& b : out)
        b = a.readBYTE();
}

template <size_t N>
void writeBytes(Archive& a, const std::array<uint8_t, N>& bytes)
{
    a.writeData(bytes);
}

// Data bytes that follow the status byte of an event, -1 for the statuses
// that carry their own length.
int fixedDataLength(uint8_t status)
{
    // readEvents() and writeEvents() both take their sizes from here, which keeps the two in step.
    // The 3 bytes of 0x91 don't include the variable-length duration that follows them. A status
    // not listed has no data, so the next byte is taken as the start of the next event's delta.
    switch (status) {
    case 0x91:
    case 0xC1:
        return 3;
    case 0xA0:
    case 0xB0:
    case 0xE0:
        return 2;
    case 0xB1:
    case 0xB2:
        return 4;
    case 0xC0:
    case 0xD0:
        return 1;
    case 0xF0:
    case 0xFF:
        return -1;
    default:
        return 0;
    }
}

void readEvents(Archive& a, std::vector<XS_Arp_Event>& events)
{
    int time = 0;
    while (a.pos() < a.size()) {
        XS_Arp_Event ev;
        const long long delta = a.readVarLength();
        // The file stores deltas while events keep times from the track start: deltas 96, 0, 48
        // become 96, 96, 144. The sum is formed in 64 bits and held at INT_MAX, so long tracks
        // cannot overflow the int.
        time = static_cast<int>(std::min<long long>(INT_MAX, time + delta));
        ev.time = time;
        ev.status = a.readBYTE();
        int length = fixedDataLength(ev.status);
        if (ev.status == 0xFF)
            ev.type = a.readBYTE();
        // 0xF0 and 0xFF events state their size in a single byte, not as a variable-length number
        // as in standard MIDI files. For 0xFF the type byte comes first.
        if (length < 0)
            length = a.readBYTE();
        const auto bytes = a.readData(length);
        ev.data.assign(bytes.begin(), bytes.end());
        if (ev.status == 0x91)
            ev.duration = a.readVarLength();
        // The end-of-track event is stored before the loop stops, so writeEvents() puts it out
        // again without adding one itself. Bytes after it in the block are not read.
        const bool endOfTrack = ev.status == 0xFF && ev.type == 0x2F;
        events.push_back(std::move(ev));
        if (endOfTrack)
            break;
    }
}

void writeEvents(Archive& a, const std::vector<XS_Arp_Event>& events)
{
    int previous = 0;
    for (const XS_Arp_Event& ev : events) {
        // An event earlier than its predecessor gets delta 0, because a delta cannot be negative.
        // Times 100, 60, 120 are written as 100, 0, 20 and read back as 100, 100, 120.
        a.writeVarLength(std::max(0, ev.time - previous));
        previous = std::max(previous, ev.time);
        a.writeBYTE(ev.status);
        const int fixed = fixedDataLength(ev.status);
        std::vector<uint8_t> data = ev.data;
        if (fixed >= 0) {
            // The reader takes exactly this many bytes for the status, so shorter data is padded
            // with zeros and longer data is cut. A 0x91 event with 2 data bytes gets a zero as its
            // third.
            data.resize(static_cast<size_t>(fixed), 0);
        } else {
            // The length goes out as one byte; without the cut, the length and the bytes after it
            // would disagree.
            if (data.size() > 255)
                data.resize(255);
            if (ev.status == 0xFF)
                a.writeBYTE(ev.type);
            a.writeBYTE(static_cast<unsigned char>(data.size()));
        }
        a.writeData(data);
        if (ev.status == 0x91)
            a.writeVarLength(std::max(0, ev.duration));
    }
}

// Decimal digits, with a leading "-" allowed, over the whole text; nothing
// for any other text or a number out of range.
std::optional<int> parseCode(std::string_view text)
{
    size_t k = 0;
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        k = 1;
    }
    // Rejects empty text and a lone "-".
    if (k == text.size())
        return std::nullopt;
    long long v = 0;
    for (; k < text.size(); ++k) {
        const char c = text[k];
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
        // Checked after each digit, so v cannot overflow however long the text is. The limit is
        // one above INT_MAX so that "-2147483648" gets through; the range test after the loop
        // turns away the positive 2147483648.
        if (v > static_cast<long long>(INT_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v < INT_MIN || v > INT_MAX)
        return std::nullopt;
    return static_cast<int>(v);
}

bool allDigits(std::string_view text)
{
    // Empty text does not count as digits, so name() gives "" for a content name such as ":Up".
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string tableSuffix(const std::string& model)
{
    // Every model other than Motif XF uses the "XS" category tables.
    return model == kMotifXF ? "XF" : "XS";
}

} // namespace

std::string XS_Arp_ATrk::trackName() const
{
    // Both readData() and writeData() fill a phrase record's track name from this text.
    for (const XS_Arp_Event& ev : events)
        if (ev.status == 0xFF && ev.type == 0x03)
            return ReadText(ev.data);
    return {};
}

bool XS_Arp::hasData() const
{
    // True as soon as the catalogue entry has an offset or size, even before the body is read.
    // init() leaves the entry alone, so such an item still has data after it.
    return entry.volatile_data_offset != 0 || entry.volatile_data_size != 0 || dataSize > 0;
}

std::string XS_Arp::info() const
{
    return entry.toString() + qv::sprintf("\ndata size = %d", dataSize);
}

void XS_Arp::init()
{
    dataSize = 0;
    header = {1, 0, 480};
    phraseName.clear();
    arpa = XS_Arp_ARPa{};
    trackSettings = kTrackDefaults;
    swLoops.clear();
    tracks.clear();
    phrases.clear();
}

std::string XS_Arp::name() const
{
    if (!hasData())
        return {};
    const std::string& text = entry.content_name;
    // "17:Up" gives "Up", and later colons stay in the name. Text without a colon is returned when
    // it is all digits; any other form gives "".
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return allDigits(text) ? text : std::string();
    if (allDigits(std::string_view(text).substr(0, colon)))
        return text.substr(colon + 1);
    return {};
}

int XS_Arp::code() const
{
    const std::string& text = entry.content_name;
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return 0;
    return parseCode(std::string_view(text).substr(0, colon)).value_or(0);
}

void XS_Arp::writeContent(std::optional<int> mainCategory, std::optional<int> subCategory,
                          std::optional<std::string> newName)
{
    if (!hasData())
        return;
    const int current = code();
    // The code holds the main category above the lowest four bits and the sub category in them.
    // With code 35 (main 2, sub 3), passing sub 5 alone gives 5 + 16 * 2 = 37. Parts not passed
    // are taken from the current content name, so they must be read before it is overwritten.
    const int mainValue = mainCategory.value_or(current >> 4);
    const int subValue = subCategory.value_or(current & 15);
    const std::string text = newName ? *newName : name();
    entry.content_name = qv::sprintf("%d:%s", subValue + 16 * mainValue, text);
}

void XS_Arp::setName(std::string_view text)
{
    const std::string ascii = ToAscii(text);
    // The name is held in three places: the entry's content name, phraseName and arpa.name.
    // Without data the entry stays unchanged while the other two are still set.
    writeContent(std::nullopt, std::nullopt, ascii);
    phraseName = ascii;
    arpa.name = ascii;
}

std::string XS_Arp::categoryNameFull(const DeviceTables* tables, const std::string& model) const
{
    if (!tables)
        return {};
    int mainValue = 0;
    int subValue = 0;
    if (hasData()) {
        const int c = code();
        mainValue = c >> 4;
        subValue = c & 15;
    }
    const std::string suffix = tableSuffix(model);
    // The table key gives the sub category seven bits, unlike the four in the content code: main
    // 2, sub 3 is key 259 here but code 35 there. If the table has no text for the pair, the main
    // category's name is used alone.
    std::string text = tables->printData("ARP_CATEGORY_FULL_" + suffix, 128 * mainValue + subValue);
    if (text.empty())
        text = tables->printData("ARP_CATEGORY_" + suffix, mainValue);
    return text;
}

void XS_Arp::setCategoryNameFull(std::string_view text, const DeviceTables* tables, const std::string& model)
{
    if (!tables)
        return;
    const int key = tables->getPrintedData("ARP_CATEGORY_FULL_" + tableSuffix(model), text);
    if (key == -1)
        return;
    // Reverses the key of categoryNameFull(): 259 splits into 2 and 3.
    const int mainValue = key >> 7;
    const int subValue = key & 127;
    // The code holds four bits of each; a larger category would read back
    // as another one.
    if (mainValue < 0 || mainValue > 15 || subValue > 15)
        return;
    // Each call keeps the part it isn't given, so the second one picks up the main category just
    // written. The name is kept by both.
    writeContent(mainValue, std::nullopt);
    writeContent(std::nullopt, subValue);
}

void XS_Arp::readData(Archive& archive)
{
    init();
    const unsigned length = archive.readValue_BE(4);
    const auto body = archive.readData(static_cast<long long>(length));
    // Must be set before the blocks are parsed: setName() below changes the content name only when
    // hasData() is true. It counts the bytes obtained, not the stated length.
    dataSize = static_cast<int>(body.size());
    Archive a;
    a.openBufferRead(body);
    // A block needs 8 bytes for its tag and length; a shorter remainder is ignored.
    while (a.size() - a.pos() >= 8) {
        const std::string tag(a.readText(4));
        const unsigned blockLength = a.readValue_BE(4);
        // A block never reaches past the item; an unknown one is skipped.
        const auto blockBytes = a.readData(static_cast<long long>(blockLength));
        Archive b;
        // Each block gets its own archive, so a wrong count inside it cannot consume the next
        // block.
        b.openBufferRead(blockBytes);
        if (tag == "PHhd") {
            for (int& v : header)
                v = static_cast<int>(b.readValue_BE(2));
            phraseName = std::string(b.readText(-1));
            // The phrase name from the data replaces the name part of the catalogue entry, while
            // the category code is kept.
            setName(phraseName);
        } else if (tag == "ATrk") {
            XS_Arp_ATrk track;
            // Length of the part up to the random records. It is skipped because the counts below
            // already lead to the events.
            b.readValue_BE(4);
            readBytes(b, track.head);
            track.value = static_cast<uint16_t>(b.readValue_BE(2));
            readBytes(b, track.tail);
            const int fixedCount = b.readBYTE();
            for (int k = 0; k < fixedCount; ++k) {
                XS_Arp_Fixed f;
                readBytes(b, f.bytes);
                track.fixed.push_back(f);
            }
            const int randomCount = b.readBYTE();
            for (int k = 0; k < randomCount; ++k) {
                XS_Arp_Random r;
                readBytes(b, r.bytes);
                track.random.push_back(r);
            }
            readEvents(b, track.events);
            tracks.push_back(std::move(track));
        } else if (tag == "ARPa") {
            arpa = XS_Arp_ARPa{};
            arpa.name = readCountedText(b);
            readBytes(b, arpa.head);
            // A default XS_Arp_ARPa already holds one loop and one sfx record; without clearing,
            // they would stand before the stored ones.
            arpa.loops.clear();
            const int loopCount = b.readBYTE();
            for (int k = 0; k < loopCount; ++k) {
                XS_Arp_Loop loop;
                // The loop pairs are little-endian, unlike the other 16-bit values of the item;
                // writeData() does the same.
                loop.first = static_cast<uint16_t>(b.readValue_LE(2));
                loop.second = static_cast<uint16_t>(b.readValue_LE(2));
                arpa.loops.push_back(loop);
            }
            readBytes(b, arpa.middle);
            arpa.sfx.clear();
            const int sfxCount = b.readBYTE();
            for (int k = 0; k < sfxCount; ++k) {
                XS_Arp_SFX sfx;
                readBytes(b, sfx.bytes);
                arpa.sfx.push_back(sfx);
            }
        } else if (tag == "TRKa") {
            trackSettings = kTrackDefaults;
            // A repeated "TRKa" block replaces the earlier records instead of adding to them.
            swLoops.clear();
            readBytes(b, trackSettings);
            const int count = b.readBYTE();
            for (int k = 0; k < count; ++k) {
                XS_Arp_SwLoop loop;
                loop.byte = b.readBYTE();
                loop.first = static_cast<uint16_t>(b.readValue_BE(2));
                loop.second = static_cast<uint16_t>(b.readValue_BE(2));
                swLoops.push_back(loop);
            }
        } else if (tag == "PHRa") {
            XS_Arp_PHRa phrase;
            phrase.phraseName = readCountedText(b);
            // Read to move past the stored name; the value itself is replaced below.
            phrase.trackName = readCountedText(b);
            phrase.byte = b.readBYTE();
            for (uint16_t& v : phrase.values)
                v = static_cast<uint16_t>(b.readValue_BE(2));
            // The n-th phrase belongs to the n-th track, so the "ATrk" blocks must come before the
            // "PHRa" blocks, as writeData() orders them. A phrase without a matching track gets an
            // empty track name.
            const size_t track = phrases.size();
            phrase.trackName = track < tracks.size() ? tracks[track].trackName() : std::string();
            phrases.push_back(std::move(phrase));
        }
    }
}

void XS_Arp::writeData(Archive& a) const
{
    // Counts are stored in one byte. The loops below use the same limit, so the count matches the
    // records that follow: of 300 records, 255 are written.
    auto count = [](size_t n) { return static_cast<unsigned char>(std::min<size_t>(n, 255)); };
    // Opens the length of the whole item, closed by the last putSizeBE(). The pairs nest, so each
    // willPutSize() needs its own putSizeBE() in reverse order.
    a.willPutSize();

    a.writeText("PHhd", 4);
    a.willPutSize();
    // Keeps the low 16 bits, so a header value of 70000 would be stored as 4464.
    for (const int v : header)
        a.writeValue_BE(static_cast<unsigned>(v) & 0xFFFF, 2);
    a.writeText(phraseName, -1);
    a.putSizeBE(true);

    for (const XS_Arp_ATrk& track : tracks) {
        a.writeText("ATrk", 4);
        a.willPutSize();
        // The second length covers head to random records and is closed before the events; the
        // first covers the whole block.
        a.willPutSize();
        writeBytes(a, track.head);
        a.writeValue_BE(track.value, 2);
        writeBytes(a, track.tail);
        a.writeBYTE(count(track.fixed.size()));
        for (size_t k = 0; k < count(track.fixed.size()); ++k)
            writeBytes(a, track.fixed[k].bytes);
        a.writeBYTE(count(track.random.size()));
        for (size_t k = 0; k < count(track.random.size()); ++k)
            writeBytes(a, track.random[k].bytes);
        a.putSizeBE(true);
        writeEvents(a, track.events);
        a.putSizeBE(true);
    }

    a.writeText("ARPa", 4);
    a.willPutSize();
    writeCountedText(a, arpa.name);
    writeBytes(a, arpa.head);
    a.writeBYTE(count(arpa.loops.size()));
    for (size_t k = 0; k < count(arpa.loops.size()); ++k) {
        a.writeValue_LE(arpa.loops[k].first, 2);
        a.writeValue_LE(arpa.loops[k].second, 2);
    }
    writeBytes(a, arpa.middle);
    a.writeBYTE(count(arpa.sfx.size()));
    for (size_t k = 0; k < count(arpa.sfx.size()); ++k)
        writeBytes(a, arpa.sfx[k].bytes);
    a.putSizeBE(true);

    a.writeText("TRKa", 4);
    a.willPutSize();
    writeBytes(a, trackSettings);
    a.writeBYTE(count(swLoops.size()));
    for (size_t k = 0; k < count(swLoops.size()); ++k) {
        a.writeBYTE(swLoops[k].byte);
        a.writeValue_BE(swLoops[k].first, 2);
        a.writeValue_BE(swLoops[k].second, 2);
    }
    a.putSizeBE(true);

    for (size_t i = 0; i < phrases.size(); ++i) {
        const XS_Arp_PHRa& phrase = phrases[i];
        a.writeText("PHRa", 4);
        a.willPutSize();
        writeCountedText(a, phrase.phraseName);
        // Taken from the track's own events, not from phrase.trackName, so a changed track name
        // reaches the phrase record.
        writeCountedText(a, i < tracks.size() ? tracks[i].trackName() : std::string());
        a.writeBYTE(phrase.byte);
        for (const uint16_t v : phrase.values)
            a.writeValue_BE(v, 2);
        a.putSizeBE(true);
    }

    a.putSizeBE(true);
}

} // namespace motif_xs
