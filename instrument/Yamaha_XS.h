#pragma once
// The library files of the older Yamaha instruments - Motif XS, Motif XF and
// MOXF (the S90 XS and Motif Rack XS version texts are recognised too): a
// "YAMAHA-YSFC" container of four-letter chunks, each a counted list of
// catalogue entries ("E" chunks) or data items ("D" chunks).
//
// Private to the instrument library (its importer and its tests). Every class
// lives in namespace motif_xs: the Zodover and MODX model has global classes of
// the same names (XS_Document, XS_Entry, XS_Wave ...) that share nothing with
// these - no layout, no code.
//
// Every record is read and written in the layout of the document's model text
// ("MOXF", "Motif XF", "Motif XS", ...). Item bodies are read inside the length
// that precedes them, so a damaged length or count never reads another item's
// bytes, and counts that ask for more records than the body holds fail the
// load with "Illegal file".
#include "audio/AudioWave.h"
#include "core/BufferT.h"
#include "core/Document.h"
#include "core/Vector.h"

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Archive;
class ProgressIndicator;

namespace motif_xs {

// ---- Models, kinds and versions ----------------------------------------------

inline constexpr std::string_view kMOXF = "MOXF";
inline constexpr std::string_view kMotifXF = "Motif XF";
inline constexpr std::string_view kMotifXS = "Motif XS";
inline constexpr std::string_view kS90XS = "S90 XS";
inline constexpr std::string_view kMotifRackXS = "Motif Rack XS";

// The file kind of an extension (without the dot, compared in upper case):
// "X6A" 0 ... "X0G" 15; -1 for any other.
int KindOfExtension(std::string_view extension);
// The model of a kind; "" for none.
std::string ModelOfKind(int kind);
// The model of a version text ("1.0.0" Motif XS ... "3.0.0" S90 XS); "" for
// any other text.
std::string ModelOfVersion(std::string_view version);
// The version a new document of the model is written with; "" for none.
std::string VersionOfModel(std::string_view model);
// The chunk families a file of the kind holds.
bool KindHasWaves(int kind);
bool KindHasArps(int kind);
bool KindHasVoices(int kind);

// The text reduced to ASCII for a name field: bytes below 0x80 stay, each
// UTF-8 sequence becomes "?", a stray continuation byte ends the text.
std::string ToAscii(std::string_view text);

// ---- Services ------------------------------------------------------------------

// The instrument's value tables that name categories (the device's printData
// and getPrintedData).
class DeviceTables
{
public:
    virtual ~DeviceTables() = default;
    // The text of the key in the table; "" when there is none.
    virtual std::string printData(std::string_view table, int key) const = 0;
    // The key whose text is `text` in the table; -1 when there is none.
    virtual int getPrintedData(std::string_view table, std::string_view text) const = 0;
};

// ---- Items ---------------------------------------------------------------------

// The catalogue entry of an item.
class XS_Entry
{
public:
    // Reads an entry record (4-byte length, then the fields of the model's
    // layout) at the archive position; the fields never reach past the
    // record's length.
    void fromArchive(const std::string& model, Archive& archive);
    void toArchive(const std::string& model, Archive& archive) const;
    // Ten "name: value" lines.
    std::string toString() const;

    uint32_t owner = 0;
    uint32_t volatile_data_size = 0;
    uint32_t time = 0;
    uint32_t volatile_data_offset = 0;
    uint32_t content_number = 0;
    uint8_t filter = 0;
    uint8_t favorite = 0;
    std::string content_name;
    std::string filename;
    std::vector<std::string> rel_filenames;
    // Not stored: a voice's item index in its "EVCE" chunk + 1.
    int index = 0;
};

// The polymorphic base of the items.
class XS_Patch
{
public:
    virtual ~XS_Patch();
    virtual bool hasData() const = 0;
    virtual std::string info() const = 0;
    virtual void init() = 0;
    virtual std::string name() const = 0;
    virtual void setName(std::string_view text) = 0;
    virtual std::string categoryNameFull(const DeviceTables* tables, const std::string& model) const = 0;
    virtual void setCategoryNameFull(std::string_view text, const DeviceTables* tables, const std::string& model) = 0;
};

// One keybank: its audio (little-endian PCM) and its record fields as stored.
class XS_Keybank
{
public:
    // Bits per sample of a format code.
    static int BitsOfFormat(int code);
    // Bytes of one record in a "DWFM" item of the model (76 MOXF, else 68).
    static int RecordSize(std::string_view model);

    // Reads one record; channels, sample rate and bits per sample go into
    // the wave.
    // False for a record whose rate cannot be played (zero or negative).
    bool readRecord(std::string_view model, Archive& archive);
    // Writes the record in the model's layout (the 76-byte big-endian
    // MOXF form, else 68 bytes); MOXF keeps no image numbers.
    void writeRecord(std::string_view model, Archive& archive) const;
    // Frames in the sample data: both buffers over bytes per sample x
    // channels; 0 when that is 0.
    uint32_t frames() const;

    uint8_t lowKey() const { return bytes[0]; }
    uint8_t highKey() const { return bytes[1]; }
    uint8_t lowVelocity() const { return bytes[2]; }
    uint8_t highVelocity() const { return bytes[3]; }
    uint8_t level() const { return bytes[4]; }
    uint8_t pan() const { return bytes[5]; }
    uint8_t rootKey() const { return bytes[8]; }
    uint8_t coarseTune() const { return bytes[9]; }
    uint8_t fineTune() const { return bytes[10]; }
    uint8_t loopMode() const { return bytes[15]; }

    AudioWave wave;
    // Record bytes 0-19; byte 11 (channels) is kept in wave.channels and
    // byte 14 in format.
    std::array<uint8_t, 20> bytes{};
    std::array<uint16_t, 6> params{};
    int format = 0;
    uint32_t start = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint32_t end = 0;
    uint32_t leftAddress = 0;
    uint32_t rightAddress = 0;
    uint32_t leftNumber = 0;
    uint32_t rightNumber = 0;
};

class XS_Wave;

// The keybank records and sample images of a waveform.
class XS_DWFIM
{
public:
    XS_DWFIM() = default;
    XS_DWFIM(const XS_DWFIM& other) : references(other.references) { copy(other); }
    XS_DWFIM& operator=(const XS_DWFIM& other);

    struct Sizes {
        uint32_t records = 0;
        uint32_t images = 0;
    };
    // The body lengths (after the length field) of the "DWFM" and "DWIM"
    // items of the waveform, with the records of the model's layout.
    Sizes calcSizes(const XS_Wave& wave, std::string_view model = kMotifXS) const;
    // The item bodies in the model's layout, which the reader takes back:
    // MOXF counts and records big-endian, and its 8- and 16-bit images
    // (format codes 0 to 2) with big-endian samples.
    void writeWFM(std::string_view model, Archive& archive) const;
    void writeWIM(std::string_view model, Archive& archive, const XS_Wave& wave) const;
    // Deep copies of the other's keybanks and its pitch offset.
    void copy(const XS_DWFIM& other);
    // Sample buffers the keybanks need: one per keybank, two with two or
    // more channels.
    long long buffersNeeded() const;

    int pitch_offset = 0;
    std::vector<std::unique_ptr<XS_Keybank>> keybanks;
    std::vector<int32_t> references;
};

// A waveform.
class XS_Wave : public XS_Patch
{
public:
    // The bank of a waveform number: Motif XF 1-128 1, 129-2176 2, 2177-4224
    // 3; MOXF 1-2048 1; Motif XS 1-1024 1; otherwise 0.
    static int BankOf(uint32_t number, std::string_view model);

    bool hasData() const override;
    std::string info() const override;
    void init() override;
    std::string name() const override;
    void setName(std::string_view text) override;
    std::string categoryNameFull(const DeviceTables* tables, const std::string& model) const override;
    void setCategoryNameFull(std::string_view text, const DeviceTables* tables, const std::string& model) override;
    void deleteData();

    // The "DWFM" and "DWIM" item bodies; false when the body is not
    // acceptable (a count beyond the body, buffers that do not match the
    // keybanks).
    bool readWFM(const std::string& model, Archive& archive);
    bool readWIM(const std::string& model, Archive& archive);

    uint32_t number() const { return wfm.content_number; }
    bool hasImages() const { return wim.filename != "noimage"; }
    // Left images plus right images of keybanks with two or more channels.
    int sampleCount() const;

    XS_Entry wfm;
    XS_Entry wim;
    XS_DWFIM dwfim;
};

// Resizes channel 0 (left) or 1 (right) of the wave to the buffer and copies
// the big-endian samples into it little-endian (8- and 12-bit data is copied).
void be_to_le(AudioWave& wave, int channel, std::span<const unsigned char> bytes);

// A voice, kept as its bytes.
class XS_Voice : public XS_Patch
{
public:
    explicit XS_Voice(std::string voiceModel = {});

    bool hasData() const override { return !data.empty(); }
    std::string info() const override;
    // A normal or drum-kit voice number gets the model's template resource
    // ("x0v_voice.bin", "x3v_drumkit.bin" ...; no data when it is missing).
    void init() override;
    std::string name() const override;
    void setName(std::string_view text) override;
    std::string categoryNameFull(const DeviceTables* tables, const std::string& model) const override;
    void setCategoryNameFull(std::string_view text, const DeviceTables* tables, const std::string& model) override;

    bool isMOXF() const { return model == kMOXF; }
    bool isNormal() const;
    // -1 without data; otherwise the stated count, limited to the elements
    // whose bytes lie inside the data.
    int elementCount() const;
    int elementOffset(int e) const;
    // Offset of the element's switch byte within the data.
    int elementSwitchOffset(int e) const { return elementOffset(e) + (isMOXF() ? 0 : 4); }
    // The user waveform the element plays, in the file's numbering; 0 for
    // none.
    int elementWaveform(int e) const;

    uint32_t number() const { return entry.content_number; }

    XS_Entry entry;
    Buffer data;
    std::string model;

private:
    int elementSize() const;
    int statedElementCount() const;
    int nameOffset() const { return isMOXF() ? 0 : 4; }
    int categoryOffset() const { return isMOXF() ? 24 : 32; }
};

// ---- Arpeggios -----------------------------------------------------------------

struct XS_Arp_Loop {
    uint16_t first = 1;
    uint16_t second = 0;
    bool operator==(const XS_Arp_Loop&) const = default;
};

struct XS_Arp_SFX {
    std::array<uint8_t, 10> bytes{224, 4, 2, 24, 8, 255, 255, 255, 3, 0};
    bool operator==(const XS_Arp_SFX&) const = default;
};

struct XS_Arp_ARPa {
    std::string name;
    std::array<uint8_t, 3> head{0, 0, 0};
    std::vector<XS_Arp_Loop> loops{XS_Arp_Loop{}};
    std::array<uint8_t, 8> middle{0, 1, 224, 1, 0, 0, 7, 0};
    std::vector<XS_Arp_SFX> sfx{XS_Arp_SFX{}};
    bool operator==(const XS_Arp_ARPa&) const = default;
};

struct XS_Arp_SwLoop {
    uint8_t byte = 0;
    uint16_t first = 0;
    uint16_t second = 0;
    bool operator==(const XS_Arp_SwLoop&) const = default;
};

struct XS_Arp_Fixed {
    std::array<uint8_t, 2> bytes{};
    bool operator==(const XS_Arp_Fixed&) const = default;
};

struct XS_Arp_Random {
    std::array<uint8_t, 8> bytes{};
    bool operator==(const XS_Arp_Random&) const = default;
};

struct XS_Arp_Event {
    int time = 0;        // from the track start
    uint8_t status = 0;
    uint8_t type = 0;    // meta type for status 0xFF
    std::vector<uint8_t> data;
    int duration = 0;    // for status 0x91
    bool operator==(const XS_Arp_Event&) const = default;
};

struct XS_Arp_ATrk {
    std::array<uint8_t, 8> head{};
    uint16_t value = 0;
    std::array<uint8_t, 15> tail{};
    std::vector<XS_Arp_Fixed> fixed;
    std::vector<XS_Arp_Random> random;
    std::vector<XS_Arp_Event> events;
    bool operator==(const XS_Arp_ATrk&) const = default;
    // The text of the first meta event of type 3; "" when there is none.
    std::string trackName() const;
};

struct XS_Arp_PHRa {
    std::string phraseName;
    std::string trackName;
    uint8_t byte = 0;
    std::array<uint16_t, 3> values{};
    bool operator==(const XS_Arp_PHRa&) const = default;
};

// A user arpeggio of a Motif XS or Motif XF file.
class XS_Arp : public XS_Patch
{
public:
    XS_Arp() { init(); }

    bool hasData() const override;
    std::string info() const override;
    // Everything but the entry back to the defaults.
    void init() override;
    std::string name() const override;
    void setName(std::string_view text) override;
    std::string categoryNameFull(const DeviceTables* tables, const std::string& model) const override;
    // Refuses (changes nothing) a key whose main or sub category is above 15.
    void setCategoryNameFull(std::string_view text, const DeviceTables* tables, const std::string& model) override;

    // The category code before the first colon of the content name (0 when
    // there is none).
    int code() const;
    // Rewrites the content name "code:name" with the given parts (only with
    // data).
    void writeContent(std::optional<int> mainCategory, std::optional<int> subCategory,
                      std::optional<std::string> newName = std::nullopt);

    // The "DARP" item body.
    void readData(Archive& archive);
    void writeData(Archive& archive) const;

    uint32_t number() const { return entry.content_number; }

    XS_Entry entry;
    int dataSize = 0;
    std::array<int, 3> header{1, 0, 480};
    std::string phraseName;
    XS_Arp_ARPa arpa;
    std::array<uint8_t, 15> trackSettings{};
    std::vector<XS_Arp_SwLoop> swLoops;
    std::vector<XS_Arp_ATrk> tracks;
    std::vector<XS_Arp_PHRa> phrases;
};

// ---- Banks -----------------------------------------------------------------------

template <class T>
struct XS_Bank {
    explicit XS_Bank(int number) : bank(number) {}
    int bank;
    std::vector<std::unique_ptr<T>> items;
};

// Bank of an item and taking another item's content, per kind.
int BankOfPatch(const XS_Wave& wave, const std::string& model);
int BankOfPatch(const XS_Voice& voice, const std::string& model);
int BankOfPatch(const XS_Arp& arp, const std::string& model);
void TakeContent(XS_Wave& to, const XS_Wave& from);
void TakeContent(XS_Voice& to, const XS_Voice& from);
void TakeContent(XS_Arp& to, const XS_Arp& from);
void EmptyContent(XS_Wave& item);
void EmptyContent(XS_Voice& item);
void EmptyContent(XS_Arp& item);

// The banks of one item kind, in the order their first item was added.
template <class T>
class XS_Patches
{
public:
    XS_Patches() = default;
    XS_Patches(const XS_Patches&) = delete;
    XS_Patches& operator=(const XS_Patches&) = delete;

    // An item of the same number takes the content; otherwise the item goes
    // to the end of its bank. Returns the item that holds the content, or
    // none when memory ran out.
    T* addPatch(std::unique_ptr<T> item, const std::string& model)
    {
        if (!item)
            return nullptr;
        if (T* existing = find(item->number())) {
            try {
                TakeContent(*existing, *item);
            } catch (const std::bad_alloc&) {
                EmptyContent(*existing);
            }
            return existing;
        }
        try {
            const int number = BankOfPatch(*item, model);
            XS_Bank<T>* target = bank(number);
            if (!target) {
                banks.push_back(std::make_unique<XS_Bank<T>>(number));
                target = banks.back().get();
            }
            T* added = item.get();
            byNumber.emplace(added->number(), added);
            try {
                target->items.push_back(std::move(item));
            } catch (const std::bad_alloc&) {
                byNumber.erase(added->number());
                return nullptr;
            }
            return added;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    T* find(uint32_t number) const
    {
        const auto it = byNumber.find(number);
        return it == byNumber.end() ? nullptr : it->second;
    }
    XS_Bank<T>* bank(int number) const
    {
        for (const auto& b : banks)
            if (b->bank == number)
                return b.get();
        return nullptr;
    }
    // The items with data, banks and items in order.
    std::vector<T*> withData() const
    {
        std::vector<T*> out;
        forEach([&out](T& item) {
            if (item.hasData())
                out.push_back(&item);
        });
        return out;
    }
    // The n-th item with data, or none.
    T* getByIndex(long long n) const
    {
        if (n < 0)
            return nullptr;
        for (const auto& b : banks)
            for (const auto& item : b->items)
                if (item->hasData() && n-- == 0)
                    return item.get();
        return nullptr;
    }
    size_t size() const
    {
        size_t n = 0;
        for (const auto& b : banks)
            n += b->items.size();
        return n;
    }
    template <class F>
    void forEach(F&& f) const
    {
        for (const auto& b : banks)
            for (const auto& item : b->items)
                f(*item);
    }
    void clear()
    {
        byNumber.clear();
        banks.clear();
    }

    std::vector<std::unique_ptr<XS_Bank<T>>> banks;

private:
    std::unordered_map<uint32_t, T*> byNumber;
};

// ---- Documents -------------------------------------------------------------------

// A raw item: its body after the 4-byte length.
class XS_Item : public Buffer
{
public:
    using Buffer::Buffer;
    XS_Item() = default;
};

class XS_Chunk
{
public:
    explicit XS_Chunk(std::string chunkId) : id(std::move(chunkId)) {}
    std::string id;
    qv::ptr_vector<XS_Item> items;
};

// The container: header, catalogue and chunks, with raw items.
class XS_Document : public Document
{
public:
    XS_Document() = default;
    ~XS_Document() override;

    bool checkHeader(const std::string& path) const override;
    void clearDocument() override;
    void newDocument(int newKind) override;
    bool loadDocument(Archive& archive) override;
    bool storeDocument(Archive& archive) override;

    virtual bool readChunkItem(XS_Chunk& chunk, int index, Archive& archive);
    virtual void writeChunkItem(XS_Chunk& chunk, int index, Archive& archive);
    virtual void initSlots();

    // Appends an empty chunk unless one of the id exists; returns the chunk.
    XS_Chunk* createChunk(const std::string& id);
    XS_Chunk* findChunk(std::string_view id) const;
    // Appends the kind's missing chunks in standard order.
    void initChunks();

    int kind = -1;
    std::string version;
    std::string model;
    qv::ptr_vector<XS_Chunk> chunks;
    bool skipSampleImages = false;
    ProgressIndicator* progress = nullptr;
    // The last load found the file shorter than its chunks say: what was
    // read stands, the rest is missing.
    bool endsEarly = false;
};

// The document the importer reads: waveforms, arpeggios and voices.
class X0V_Document : public XS_Document
{
public:
    // Shows a warning box (empty title, no parent). Until the UI installs its
    // own, the text goes to the standard error stream.
    using WarningFunction = void (*)(std::string_view message, std::string_view title);
    static WarningFunction warningBox;

    X0V_Document() = default;
    ~X0V_Document() override;

    void clearDocument() override;
    void validateFile() override;
    void checkFileInvariants() override;
    bool loadDocument(Archive& archive) override;
    bool storeDocument(Archive& archive) override;
    uint64_t estimatedSize() override;
    bool readChunkItem(XS_Chunk& chunk, int index, Archive& archive) override;
    void writeChunkItem(XS_Chunk& chunk, int index, Archive& archive) override;
    void initSlots() override;

    // Deletes the raw items of the chunks "E" + suffix and "D" + suffix
    // (when both exist); validatePatches then gives each one empty item per
    // item with data.
    void assertPatches(std::string_view suffix);
    void validatePatches(std::string_view suffix, size_t itemsWithData);

    XS_Patches<XS_Wave> waves;
    XS_Patches<XS_Arp> arps;
    XS_Patches<XS_Voice> voices;

private:
    // The n-th item with data, looked up once per chunk.
    XS_Wave* waveWithData(const XS_Chunk& chunk, int index);
    XS_Arp* arpWithData(const XS_Chunk& chunk, int index);
    XS_Voice* voiceWithData(const XS_Chunk& chunk, int index);
    XS_Voice* voiceOfIndex(const XS_Chunk& chunk, int index);
    void dropCaches();

    template <class T>
    struct Cache {
        const XS_Chunk* chunk = nullptr;
        std::vector<T*> items;
        // The n-th item of `all` with data, the list refreshed once per chunk
        // (and at the first item of a chunk).
        T* itemWithData(const XS_Patches<T>& all, const XS_Chunk& chunk, int index)
        {
            if (this->chunk != &chunk || index == 0) {
                this->chunk = &chunk;
                items = all.withData();
            }
            if (index < 0 || static_cast<size_t>(index) >= items.size())
                return nullptr;
            T* item = items[static_cast<size_t>(index)];
            return item->hasData() ? item : all.getByIndex(index);
        }
    };
    Cache<XS_Wave> waveCache;
    Cache<XS_Arp> arpCache;
    Cache<XS_Voice> voiceCache;
    const XS_Chunk* indexCacheChunk = nullptr;
    std::unordered_map<int, XS_Voice*> voiceByIndex;
};

} // namespace motif_xs
