// Sha256Stream on OpenSSL's EVP digests.
#include "ModelCatalog/Sha256Stream.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "Support/Descriptor.h"
#include "Support/Encoding.h"

namespace beaconry {

// Wraps an OpenSSL digest context so that a SHA-256 can be fed in pieces, copied midway and asked
// for its digest without ending. The context is freed with its owner, also when a constructor
// throws after creating it. Constructors prepare the state, update extends it, and hashPrefix
// returns a stream that can take further bytes after those of the file. A moved-from stream has no
// context and may only be assigned to or destroyed.
struct Sha256Stream::Context {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(md); }
};

namespace {
void check(int result, const char* what) {
  if (result != 1) throw std::runtime_error(std::string("SHA-256: ") + what);
}
}  // namespace

Sha256Stream::Sha256Stream() : context_(std::make_unique<Context>()) {
  if (context_->md == nullptr) throw std::runtime_error("SHA-256: no context");
  check(EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr), "init");
}

Sha256Stream::Sha256Stream(const Sha256Stream& other) : context_(std::make_unique<Context>()) {
  if (context_->md == nullptr) throw std::runtime_error("SHA-256: no context");
  check(EVP_MD_CTX_copy_ex(context_->md, other.context_->md), "copy");
}

Sha256Stream& Sha256Stream::operator=(const Sha256Stream& other) {
  // The copy is complete before it is moved in, so a failing copy leaves this stream as it was.
  if (this != &other) *this = Sha256Stream(other);
  return *this;
}

// Defaulted here and not in the header, because destroying the unique_ptr needs the full
// definition of Context.
Sha256Stream::~Sha256Stream() = default;
Sha256Stream::Sha256Stream(Sha256Stream&&) noexcept = default;
Sha256Stream& Sha256Stream::operator=(Sha256Stream&&) noexcept = default;

void Sha256Stream::update(std::span<const std::uint8_t> bytes) {
  check(EVP_DigestUpdate(context_->md, bytes.data(), bytes.size()), "update");
}

std::string Sha256Stream::hexDigest() const {
  // Finalising ends a context for further updates, so it is done on a copy.
  Sha256Stream copy(*this);
  Sha256Digest digest{};
  unsigned int length = 0;
  check(EVP_DigestFinal_ex(copy.context_->md, digest.data(), &length), "final");
  return hexEncode(digest);
}

Sha256Stream Sha256Stream::hashPrefix(const std::filesystem::path& file, std::int64_t length) {
  const Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw std::system_error(errno, std::generic_category(), "open " + file.string());
  Sha256Stream stream;
  constexpr std::int64_t chunk = 1 << 20;
  // Sized to the smaller of the length and 1 MiB, but at least one byte. A length of 3,000,000
  // takes two full chunks and then 902,848 bytes when each read is filled.
  std::vector<std::uint8_t> buffer(
      static_cast<std::size_t>(std::min(chunk, std::max<std::int64_t>(length, 1))));
  std::int64_t remaining = length;
  // A length of zero or less reads nothing and returns the state of a fresh stream, though the
  // file must still open.
  while (remaining > 0) {
    const auto want = static_cast<std::size_t>(std::min(remaining, chunk));
    const ssize_t got = ::read(fd.get(), buffer.data(), want);
    // A signal interrupted the read before any byte arrived, so the same read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::system_error(errno, std::generic_category(), "read " + file.string());
    // The file is shorter than the bytes it was said to hold: it changed under us.
    if (got == 0) throw std::system_error(EIO, std::generic_category(), "short read " + file.string());
    stream.update({buffer.data(), static_cast<std::size_t>(got)});
    // read may return fewer bytes than asked, so the count goes by what arrived.
    remaining -= got;
  }
  return stream;
}

}  // namespace beaconry
