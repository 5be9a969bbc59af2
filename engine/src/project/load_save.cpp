// zt_project_load and zt_project_save: project documents in and out of project handles.
#include "base/err.h"
#include "base/growable.h"
#include "project/handle.h"
#include "project/migrate.h"
#include "project/model_read.h"
#include "project/model_write.h"
#include "project/schema_probe.h"
#include "project/validate.h"

namespace {

using zt::base::Err;
using zt::base::ErrorDetail;
using zt::base::Status;

// Moves project documents across the C interface. Loading probes the schema number first and turns
// away unreadable, unversioned and newer documents. Only then does it allocate a handle, which
// loadInto fills by upgrading older text, reading it into the model and validating the result. The
// handle reaches the caller only once all of that has succeeded. Saving writes the model as
// indented JSON and hands the buffer's storage to the caller.
int32_t fail(ZtError* error, Err err, std::string_view path, std::string_view message) {
  ErrorDetail detail;
  detail.setPath(path);
  detail.setMessage(message);
  return zt::base::fillError(error, err, detail);
}

// A message quoting an engine error: always result 1, whatever the error.
int32_t failQuoting(ZtError* error, std::string_view path, std::string_view lead, Err cause) {
  ErrorDetail detail;
  detail.setPath(path);
  detail.setMessage(lead);
  // The lead ends with an open parenthesis, which is closed here, as in "The project file is
  // damaged (" + error name + ")".
  detail.append(zt::base::errName(cause)).append(")");
  return zt::base::fillError(error, Err::Invalid, detail);
}

// Reads, upgrades and validates the document into a fresh handle. Returns the result code.
int32_t loadInto(ZtProject* project, std::string_view text, uint32_t schema, ZtError* error) {
  using namespace zt::project;
  // Lives at function scope because text may be pointed at its contents below and is still being
  // read by fromJson after the upgrade block ends.
  zt::base::ByteBuffer upgraded;
  if (schema < kSchemaVersion) {
    if (Status s = migrate::upgrade(text, schema, upgraded); !s.ok())
      return failQuoting(error, "schema_version", "The project could not be upgraded (", s.err());
    text = upgraded.view();
  }
  if (Status s = fromJson(project->arena, text, project->model); !s.ok())
    return failQuoting(error, "", "The project file is damaged (", s.err());
  ErrorDetail detail;
  // Unlike the two steps above, validation passes on its own error code and the detail it filled
  // in, instead of a quoting message with result 1.
  if (Status s = validate::check(project->model, detail); !s.ok())
    return zt::base::fillError(error, s.err(), detail);
  return ZT_OK;
}

}  // namespace

extern "C" int32_t zt_project_load(const uint8_t* text, uint64_t length, ZtProject** out, ZtError* error) {
  using namespace zt::project;
  *out = nullptr;
  std::string_view document;
  if (text != nullptr) document = std::string_view(reinterpret_cast<const char*>(text), length);

  uint32_t schema = 0;
  bool too_deep = false;
  if (Status s = probeSchema(document, schema, too_deep); !s.ok()) {
    // Tested before the document is blamed: running out of memory says nothing about whether the
    // text is valid.
    if (s.err() == Err::OutOfMemory) return fail(error, Err::OutOfMemory, "", "");
    // Valid JSON may nest deeper than any project does; it is not called invalid.
    if (too_deep)
      return fail(error, Err::Invalid, "", "The project file nests too deeply (more than 512 levels)");
    return fail(error, Err::Invalid, "", "The project file is not valid JSON");
  }
  // schema starts at 0, so a probe that succeeds without setting it ends here. This also keeps 0
  // away from migrate::upgrade, whose step table has a null entry at that index.
  if (schema == 0)
    return fail(error, Err::Invalid, "schema_version", "The project file has no schema version");
  // Schema 11, for example, is refused with "(schema 11; this version reads up to 10)", before a
  // handle is allocated.
  if (schema > kSchemaVersion) {
    ErrorDetail detail;
    detail.setPath("schema_version");
    detail.setMessage("This project was saved by a newer Zoetra (schema ");
    detail.appendUint(schema).append("; this version reads up to ").appendUint(kSchemaVersion).append(")");
    return zt::base::fillError(error, Err::SchemaFuture, detail);
  }

  ZtProject* project = allocateHandle();
  if (project == nullptr) return fail(error, Err::OutOfMemory, "", "");
  int32_t rc = loadInto(project, document, schema, error);
  if (rc != ZT_OK) {
    // The handle may hold a partly read model by now. It is released here, and *out keeps the null
    // stored at the start.
    releaseHandle(project);
    return rc;
  }
  *out = project;
  return ZT_OK;
}

extern "C" int32_t zt_project_save(const ZtProject* project, uint8_t** bytes, uint64_t* length) {
  *bytes = nullptr;
  *length = 0;
  zt::base::ByteBuffer buffer;
  if (!zt::project::writeModel(project->model, zt::base::json::Form::Indented, buffer).ok())
    return ZT_NO_MEMORY;
  // Read before release() gives the storage away.
  size_t size = buffer.size();
  *bytes = reinterpret_cast<uint8_t*>(buffer.release());
  *length = size;
  return ZT_OK;
}
