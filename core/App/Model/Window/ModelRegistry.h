// ModelRegistry: where a document model lists itself as it is made: the process's window registry
// for a project document's model, or a registry of a test's own.
#pragma once

namespace zoetra {

class DocumentWindowModel;

// Main thread only.
class ModelRegistry {
 public:
  // Lists `model` weakly: a freed model's entry just goes empty.
  virtual void registerModel(DocumentWindowModel* model) = 0;

 protected:
  ~ModelRegistry() = default;
};

}  // namespace zoetra
