// UntitledDocuments: where a new untitled document comes from, for the documents that make others
// (an import, a duplicate); the document controller is the process's.
#pragma once

namespace zoetra {

class Document;

// Main thread only.
class UntitledDocuments {
 public:
  // A new untitled document, numbered, not yet added; throws when none can be made.
  virtual Document* makeUntitledDocument() = 0;

 protected:
  ~UntitledDocuments() = default;
};

}  // namespace zoetra
