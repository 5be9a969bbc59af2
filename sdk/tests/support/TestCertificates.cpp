// TestCertificates: keys and certificates built with OpenSSL, never read from the repository.
#include "support/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace beaconry::test {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// Makes a two-certificate chain for TLS tests: an authority signed with its own key, then a server
// certificate signed by that authority, both written out as PEM files with the server's key.
// OpenSSL results pass through one helper that throws with the name of the failed step, while
// smart pointers free the keys, certificates and files on the way out.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Key makeKey() {
  Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  check(key != nullptr, "P-256 key");
  return key;
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  // The context starts uninitialised: this call records that there is no configuration database,
  // and the next supplies the certificates from which values such as "hash" are worked out.
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, value);
  const bool added = X509_add_ext(certificate, extension, -1) == 1;
  // X509_add_ext stores its own copy, so this one is freed either way, before the check that may
  // throw.
  X509_EXTENSION_free(extension);
  check(added, value);
}

// `issuer` null: self-signed with `key`.
Certificate makeCertificate(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                            long serial) {
  Certificate certificate(X509_new(), &X509_free);
  check(certificate != nullptr, "new certificate");
  X509* c = certificate.get();
  // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
  check(X509_set_version(c, 2) == 1, "version");
  check(ASN1_INTEGER_set(X509_get_serialNumber(c), serial) == 1, "serial");
  check(X509_gmtime_adj(X509_getm_notBefore(c), -60) != nullptr, "not before");
  check(X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600) != nullptr, "not after");
  check(X509_set_pubkey(c, key) == 1, "public key");
  X509_NAME* name = X509_get_subject_name(c);
  check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0) == 1,
        "common name");
  // When self-signed, the certificate is its own issuer, so its subject name must be set before
  // being copied here.
  X509* signer = issuer != nullptr ? issuer : c;
  check(X509_set_issuer_name(c, X509_get_subject_name(signer)) == 1, "issuer");

  // Order matters: "hash" needs the public key set above, and the authority identifier is read
  // from the signer's subject identifier, which for a self-signed certificate is the one just
  // added.
  addExtension(c, signer, NID_subject_key_identifier, "hash");
  addExtension(c, signer, NID_authority_key_identifier, "keyid:always");
  if (issuer == nullptr) {
    addExtension(c, signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(c, signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(c, signer, NID_key_usage, "critical,digitalSignature");
    addExtension(c, signer, NID_ext_key_usage, "serverAuth");
    // Clients that connect by address match it against the IP alternative names.
    addExtension(c, signer, NID_subject_alt_name, "IP:127.0.0.1");
  }
  // Signing comes last because the signature covers everything set before. X509_sign returns the
  // signature's length, hence the test for more than zero.
  check(X509_sign(c, issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0, "signature");
  return certificate;
}

std::unique_ptr<FILE, decltype(&std::fclose)> openForWriting(const std::filesystem::path& path) {
  std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  check(file != nullptr, "open PEM file");
  return file;
}

}  // namespace

TestCertificates TestCertificates::make(const std::filesystem::path& folder) {
  const Key caKey = makeKey();
  const Certificate ca = makeCertificate("Beaconry test authority", caKey.get(), nullptr, nullptr, 1);
  const Key serverKey = makeKey();
  const Certificate server = makeCertificate("127.0.0.1", serverKey.get(), ca.get(), caKey.get(), 2);

  TestCertificates files{folder / "ca.pem", folder / "server.pem", folder / "server-key.pem"};
  // The temporary file handle lives until the end of the statement, so each file is closed before
  // the next step.
  check(PEM_write_X509(openForWriting(files.caFile).get(), ca.get()) == 1, "write CA");
  check(PEM_write_X509(openForWriting(files.certificateFile).get(), server.get()) == 1, "write certificate");
  // No cipher is given, so the key is written unencrypted and loads without a passphrase.
  check(PEM_write_PrivateKey(openForWriting(files.keyFile).get(), serverKey.get(), nullptr, nullptr, 0,
                             nullptr, nullptr) == 1,
        "write key");
  return files;
}

}  // namespace beaconry::test
