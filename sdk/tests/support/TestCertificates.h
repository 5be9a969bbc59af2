// TestCertificates: a certificate authority and a P-256 server certificate for 127.0.0.1, made at run
// time and written as PEM files.
#pragma once

#include <filesystem>
#include <string>

namespace beaconry::test {

struct TestCertificates {
  std::filesystem::path caFile;           // the authority's certificate: what a client trusts
  std::filesystem::path certificateFile;  // the server's certificate (subject alternative name IP 127.0.0.1)
  std::filesystem::path keyFile;          // the server's private key

  // Writes "ca.pem", "server.pem" and "server-key.pem" into `folder` (which must exist). Valid from a
  // minute ago for a day. Throws std::runtime_error when OpenSSL fails.
  static TestCertificates make(const std::filesystem::path& folder);
};

}  // namespace beaconry::test
