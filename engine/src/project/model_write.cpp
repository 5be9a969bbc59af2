// The model writer, driven by the records' field lists.
#include "project/model_write.h"

#include "project/model_fields.h"

namespace zt::project {

namespace {

using base::json::Writer;

// Declared ahead because FieldWriter and writeAny call each other, once per level of nested
// records.
template <typename T>
void writeAny(Writer& w, const T& value);

struct FieldWriter {
  Writer& writer;
  // Required or not, a field is written, so the flag is ignored.
  template <typename F>
  void operator()(std::string_view key, const F& field, bool /*required*/ = false) {
    writer.key(key);
    writeAny(writer, field);
  }
};

template <typename T>
void writeAny(Writer& w, const T& value) {
  // bool comes before the integral branches, which would otherwise take it and write a number.
  if constexpr (std::is_same_v<T, bool>) {
    w.boolean(value);
  } else if constexpr (std::is_enum_v<T>) {
    w.string(token(value));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    w.integer(value);
  } else if constexpr (std::is_integral_v<T>) {
    w.unsignedInteger(value);
  } else if constexpr (std::is_same_v<T, float>) {
    w.float32(value);
  } else if constexpr (std::is_same_v<T, Str>) {
    w.string(value);
  } else if constexpr (fields::IsOptional<T>::value) {
    if (value)
      writeAny(w, *value);
    else
      w.null();
  } else if constexpr (fields::IsFixedArray<T>::value || fields::IsList<T>::value) {
    w.beginArray();
    // Elements recurse through writeAny, so lists of records and fixed arrays of floats share this
    // branch; an empty list gives an empty array.
    for (const auto& element : value) writeAny(w, element);
    w.endArray();
  } else {
    static_assert(fields::Record<T>, "no writer for this field type");
    w.beginObject();
    FieldWriter fw{w};
    // The keys and their order come from the same field lists that readRecord uses, so a field
    // added there is both written and read.
    fields::describe(fw, value);
    w.endObject();
  }
}

}  // namespace

base::Status writeModel(const Model& model, base::json::Form form, base::ByteBuffer& out) {
  Writer writer(out, form);
  writeAny(writer, model);
  // The calls above return nothing, so the writer's status, asked after the last one, is the only
  // place a failure shows.
  return writer.status();
}

}  // namespace zt::project
