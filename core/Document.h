#pragma once
// Document: the abstract base of every file format that is opened or saved as
// a whole. The base opens the file as a stream, asks the subclass to load or
// store itself, checks the free space before saving, keeps the one status
// text through which a load or save failure is explained, and shows that
// failure in an error box. The format itself lives in the subclass.
//
// Saving never damages the file being replaced: the document is written into
// a new file beside the target, which replaces the target only after every
// byte has reached the disk.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

class Archive;
class ProgressIndicator;

class Document
{
public:
    Document() = default;
    virtual ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Whether the file at the path is of this document's kind.
    virtual bool checkHeader(const std::string& path) const = 0;
    // Empties the document (no items, default state).
    virtual void clearDocument() = 0;
    // Makes a new empty document of a kind of the subclass's own numbering.
    virtual void newDocument(int kind);
    // Brings the document into a consistent state (after a load, after a save
    // and before each undo snapshot).
    virtual void validateDocument();
    // Prepares the document for writing; the first step of prepareToFile.
    virtual void validateFile();
    // Checks the document after a successful save.
    virtual void checkFileInvariants();
    // Why the document cannot now be written over the file it was read from
    // or last saved to without spoiling what that file keeps; empty when it
    // can. The window asks before such a write and offers a new name.
    virtual std::string whyNotWrittenOverItsFile() const;
    // What a file written under a new name now leaves out of what the
    // document holds (what a damaged file kept for its repair, and the items
    // that lost their data with it), said before such a write; empty when
    // it leaves out nothing. The window asks before it writes such a file.
    virtual std::string whatANewFileLeavesOut() const;
    // Called once a save has written the document's own file (Save, Save
    // As), with what the last prepareToFile prepared.
    virtual void documentSaved();
    // What the document knows of itself beyond what its store writes, for
    // the undo snapshots: snapshotState is taken right after a snapshot's
    // store, and snapshotReloaded is handed it once the document has been
    // reloaded from that snapshot (null when there was none). By default
    // there is nothing to keep.
    class SnapshotState
    {
    public:
        virtual ~SnapshotState();
    };
    virtual std::unique_ptr<SnapshotState> snapshotState() const;
    virtual void snapshotReloaded(const SnapshotState* state);
    // Whether documentSaved takes out of the document what the file it
    // wrote left out, items it shows among them: the window lets go of
    // them first.
    virtual bool documentSavedDropsItems() const;
    // Reads the document; false, with `status` set, when the data is not
    // acceptable.
    virtual bool loadDocument(Archive& archive) = 0;
    // Writes the document; false when it cannot.
    virtual bool storeDocument(Archive& archive) = 0;
    // A store in two steps: prepareStore brings the document into the state
    // that the store writes (whatever storeDocument would set on its way:
    // sizes, orders, names), and storePrepared then writes it as it stands
    // without changing anything in it, so that it may run on another thread
    // while the document is shown. By default the preparation does nothing
    // and the write is storeDocument.
    virtual void prepareStore();
    virtual bool storePrepared(Archive& archive);
    // Bytes a save will take as far as the subclass can tell; 0 is unknown.
    virtual uint64_t estimatedSize();

    // Loads the document from the file (runs on a worker thread). A file that
    // cannot be opened leaves why in `status` ("No such file", "The file is
    // empty", "No permission to read it").
    bool fromFile(const std::string& path);
    // Saves the document to the file: prepareToFile, then writeFile.
    bool toFile(const std::string& path);
    // The two halves of a save. prepareToFile makes every change that the
    // save makes to the document (validateFile, prepareStore) and runs on the
    // thread that owns the document; writeFile then writes the file and only
    // reads the document, so that it may run on a worker while the document
    // is being shown.
    void prepareToFile();
    bool writeFile(const std::string& path);
    // Loads the document from the bytes; touches neither the state below nor
    // the document before the load.
    bool fromBuffer(std::span<const unsigned char> bytes);
    // Shows the error box of the last fromFile or toFile (nothing when the
    // load was aborted).
    void showDocError(const std::string& path);

    // Why the last load or save failed, in words, or what a load that
    // succeeded could not read of a damaged or cut file ("The file ends
    // early: 1,000 of 2,000 frames could be read"); empty when there is
    // nothing to say.
    std::string status;
    // True after a fromFile, false after a toFile: the wording of the box.
    bool loading = false;
    // Set by the document's window to stop a load running on a worker thread;
    // loaders may test it between their steps.
    std::atomic<bool> aborted{false};
    // Where a load reports how far it has come (from the thread that loads);
    // the document's window registers itself here before a load. Documents
    // whose loaders keep their own pointer override the setter.
    virtual void setProgressIndicator(ProgressIndicator* indicator) { progressIndicator = indicator; }
    ProgressIndicator* progressIndicator = nullptr;

    // ---- Services, replaceable (the UI installs its message box; tests
    // capture the text or fake the free space) ---------------------------
    // Shows a modal error box with the message under the title. Until the UI
    // installs its own, the text goes to the standard error stream.
    using ErrorBoxFunction = void (*)(std::string_view message, std::string_view title);
    static ErrorBoxFunction errorBox;
    // Bytes free on the volume that would hold the path; 0 when unknown.
    using FreeSpaceFunction = uint64_t (*)(const std::string& path);
    static FreeSpaceFunction freeSpace;
};
