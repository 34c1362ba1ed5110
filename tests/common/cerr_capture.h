// CerrCapture: collects what is written to std::cerr while it lives, for tests
// of the developer messages the client wrapper writes there. Portable: used by
// the native and the Wine suites alike.
#ifndef TAVOLINIX_TESTS_COMMON_CERR_CAPTURE_H_
#define TAVOLINIX_TESTS_COMMON_CERR_CAPTURE_H_

#include <iostream>
#include <sstream>
#include <string>

namespace test_common {

class CerrCapture {
 public:
  CerrCapture() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}
  ~CerrCapture() { std::cerr.rdbuf(previous_); }
  CerrCapture(const CerrCapture&) = delete;
  CerrCapture& operator=(const CerrCapture&) = delete;

  std::string text() const { return captured_.str(); }

 private:
  std::ostringstream captured_;
  std::streambuf* previous_;
};

}  // namespace test_common

#endif  // TAVOLINIX_TESTS_COMMON_CERR_CAPTURE_H_
