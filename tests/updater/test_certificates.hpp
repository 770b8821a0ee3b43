#pragma once
// A certificate authority and a server certificate for 127.0.0.1, made fresh
// for each test run with OpenSSL. Only the tests trust this authority.
#include <string>

namespace tervalon::updater_testing {

struct TestCertificates {
  std::string authority_pem;
  std::string server_certificate_pem;
  std::string server_key_pem;
};

TestCertificates make_test_certificates();

}  // namespace tervalon::updater_testing
