// Fuzz target: any bytes offered as a reply of the service (a batch receipt, an enrolment answer, a
// deletion answer, an export page, an error answer) are read or refused with a decoding error; never a crash,
// leak or other error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "Client/ServiceReplies.h"
#include "Support/Errors.h"

namespace {

template <class Decode>
void decodedOrRefused(Decode&& decode) {
  try {
    decode();
  } catch (const std::system_error& e) {
    if (e.code().category() != beaconry::decodingErrorCategory()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  decodedOrRefused([&] {
    for (const auto& result : beaconry::decodeReceipt(body))
      if (result.status != beaconry::BatchResult::Status::rejected && result.uuid &&
          result.uuid->text().size() != 36)
        std::abort();
  });
  decodedOrRefused([&] { beaconry::decodeEnrolled(body); });
  decodedOrRefused([&] { beaconry::decodeDeleted(body); });
  decodedOrRefused([&] { beaconry::decodeExportPage(body); });
  if (const auto code = beaconry::failureCode(body); code && body.find("error") == std::string_view::npos)
    std::abort();
  return 0;
}
