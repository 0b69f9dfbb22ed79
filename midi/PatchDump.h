#pragma once
// PatchDump: a bulk dump that is one patch of the instrument, with a name, a
// main and a sub category, the user's comment, the patches it refers to, and
// the translation of its data from one instrument model to another. Each kind
// of patch is a subclass that supplies its initial data and the parameters of
// its name, categories and referenced patches.
//
// The archive form is the bulk dump's (byte count and raw bytes) followed by
// the comment with a one-byte length. The comment is simplified whenever it
// passes through an archive: tabs and line breaks become blanks, runs of
// blanks one blank, no blanks at the ends.
#include "midi/BulkDump.h"

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>

using PatchMap = std::unordered_map<Patch, Patch>;

class PatchDump : public BulkDump
{
public:
    explicit PatchDump(MidiDevice* device) : BulkDump(device) {}
    PatchDump(const PatchDump&) = default;
    PatchDump& operator=(const PatchDump&) = default;

    // Fills the dump with the initial data of this kind for the model.
    virtual void initAs(const std::string& model) = 0;
    // The kind of patch (a number of the device).
    virtual int type() const = 0;
    virtual int iconIndex() const;
    // The parameter that holds the name.
    virtual MidiParam paramName() const = 0;
    // "(empty)" without messages; else the first non-empty name text.
    virtual std::string name() const;
    // "Category:Name" when there is a name and a main category parameter;
    // else the name; "(empty)" without messages.
    virtual std::string fullName() const;
    // Default: a parameter without address.
    virtual MidiParam paramCategory(bool sub) const;
    // The device table that names the categories: "CATEGORIES_FULL" or
    // "CATEGORIES"; empty when there is no main category parameter.
    virtual std::string categorySection(bool sub) const;
    // Content and kind hashes: two dumps with equal hashes are the same patch.
    virtual uint64_t hash1() const;
    virtual uint64_t hash2() const;
    // The parameter of a referenced patch; default none.
    virtual MidiParam paramPatch(int part) const;
    virtual int partCount() const;
    virtual bool fromPatch(Patch patch, bool flag);
    virtual bool toPatch(Patch patch);
    virtual bool fromEditBuffer(bool flag);
    virtual bool toEditBuffer();
    // True when both models are named, differ and the dump has messages.
    virtual bool needsTranslation(const std::string& from, const std::string& to) const;
    // True ends the translation with success.
    virtual bool beforeTranslation(PatchDump& source, const std::string& from, const std::string& to);
    virtual bool needsCustomTranslation(const std::string& from, const std::string& to) const;
    virtual bool customTranslation(PatchDump& source, const std::string& from, const std::string& to);
    virtual void afterTranslation(const std::string& from, const std::string& to);

    // initAs with the device's model.
    void init();
    // The device's model name, "MIDI Device" when it has none.
    std::string selfModel() const;
    // No messages, no comment.
    void reset();
    void copyPatchDump(const PatchDump& other);

    // Reads the archive form written for `model`, then translates the data
    // to the device's own model; returns the translation's result.
    bool fromArchive(Archive& archive, const std::string& model);
    void toArchive(Archive& archive) const;

    // Turns data made for the model `from` into data for `to`. False when the
    // device gives no dump to translate from (the dump is then unchanged).
    bool translateDump(const std::string& from, const std::string& to);
    // Copies the data of each message of `source` into the first message
    // here with the same address; true when at least one was copied.
    bool automaticTranslation(const PatchDump& source, const std::string& from, const std::string& to);

    void setName(const std::string& text);
    // -1 without messages or when no message holds the category.
    int category(bool sub) const;
    void setCategory(int value, bool sub);
    // The name of the category in its device table; the main category's
    // text for a sub category the table does not name.
    std::string printCategory(bool sub) const;
    // Sets the category named `text` in the table; an unknown text changes
    // nothing.
    void setCategoryText(const std::string& text, bool sub);

    // The referenced patches that lie in user banks of the device.
    std::set<Patch> getUserPatches() const;
    // Rewrites the referenced patches through a map of old to new patches.
    void reindexPatches(const PatchMap& map);
    void reindexPart(int part, const PatchMap& map);

    std::string comment;
};
