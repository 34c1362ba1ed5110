// flutter::MethodResult: the one answer to a method call.
#ifndef TAVOLINIX_HOST_ENGINE_METHOD_RESULT_H_
#define TAVOLINIX_HOST_ENGINE_METHOD_RESULT_H_

#include <string>

#include "host/engine/client_wrapper_namespace.h"
#include "host/engine/encodable_value.h"

namespace tavolinix_client_wrapper {

// An answer is Success, Error or NotImplemented. Implementations decide what
// "sending" means; the channel's own implementation lets only the first answer
// count and reports duplicates and unanswered results on standard error.
class MethodResult {
 public:
  MethodResult() = default;
  virtual ~MethodResult() = default;
  MethodResult(const MethodResult&) = delete;
  MethodResult& operator=(const MethodResult&) = delete;

  // Answers with a value; without one the reply carries null.
  void Success(const EncodableValue& result) { SuccessInternal(&result); }
  void Success() { SuccessInternal(nullptr); }
  // Answers with an error: a code, a message and optional details (null when absent).
  void Error(const std::string& error_code, const std::string& error_message = "",
             const EncodableValue* error_details = nullptr) {
    ErrorInternal(error_code, error_message, error_details);
  }
  // Answers with the empty reply: the method is not implemented.
  void NotImplemented() { NotImplementedInternal(); }

 protected:
  virtual void SuccessInternal(const EncodableValue* result) = 0;
  virtual void ErrorInternal(const std::string& error_code, const std::string& error_message,
                             const EncodableValue* error_details) = 0;
  virtual void NotImplementedInternal() = 0;
};

}  // namespace tavolinix_client_wrapper

#endif  // TAVOLINIX_HOST_ENGINE_METHOD_RESULT_H_
