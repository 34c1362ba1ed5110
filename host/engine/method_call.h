// flutter::MethodCall: a decoded call on a method channel.
#ifndef TAVOLINIX_HOST_ENGINE_METHOD_CALL_H_
#define TAVOLINIX_HOST_ENGINE_METHOD_CALL_H_

#include <memory>
#include <string>

#include "host/engine/client_wrapper_namespace.h"
#include "host/engine/encodable_value.h"

namespace tavolinix_client_wrapper {

class MethodCall {
 public:
  // `arguments` may be null: a call without arguments.
  MethodCall(std::string method_name, std::unique_ptr<EncodableValue> arguments)
      : method_name_(std::move(method_name)), arguments_(std::move(arguments)) {}

  // Returns the method name, exactly as sent (UTF-8).
  const std::string& method_name() const { return method_name_; }
  // Returns the argument value, or null when the call carried none.
  const EncodableValue* arguments() const { return arguments_.get(); }

 private:
  std::string method_name_;
  std::unique_ptr<EncodableValue> arguments_;
};

}  // namespace tavolinix_client_wrapper

#endif  // TAVOLINIX_HOST_ENGINE_METHOD_CALL_H_
