#pragma once
// ProgressIndicator: how a document tells whatever shows it how far a load has
// come. A document holds a pointer to one (none by default); the window that
// owns the document mixes this interface in. Reports may come from the thread
// that loads the document, which is a worker thread when the window loads in
// the background, so an implementation only records the numbers.

class ProgressIndicator
{
public:
    virtual ~ProgressIndicator() = default;
    // Item `position` of `total` has been reached; (0, 0) ends the report.
    virtual void reportProgress(int /*position*/, int /*total*/) {}
};
