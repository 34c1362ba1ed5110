// flutter::MethodChannel: method calls over a binary messenger, encoded with
// the standard method codec.
#ifndef TAVOLINIX_HOST_ENGINE_METHOD_CHANNEL_H_
#define TAVOLINIX_HOST_ENGINE_METHOD_CHANNEL_H_

#include <functional>
#include <memory>
#include <string>

#include "host/engine/binary_messenger.h"
#include "host/engine/client_wrapper_namespace.h"
#include "host/engine/encodable_value.h"
#include "host/engine/method_call.h"
#include "host/engine/method_result.h"
#include "host/engine/standard_method_codec.h"

namespace tavolinix_client_wrapper {

// Handles one decoded call; the handler owns `result` and answers through it.
using MethodCallHandler =
    std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

class MethodChannel {
 public:
  // Neither `messenger` nor `codec` is owned; both must outlive the channel.
  MethodChannel(BinaryMessenger* messenger, std::string name, const StandardMethodCodec* codec);
  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  // Sends a call. Without `result` nothing is awaited and any reply is
  // dropped; with one, the decoded reply is delivered to it.
  void InvokeMethod(const std::string& method, std::unique_ptr<EncodableValue> arguments,
                    std::unique_ptr<MethodResult> result = nullptr);

  // Registers `handler` for calls on this channel; an empty handler unregisters.
  // A message that is no method call never reaches the handler: it is
  // reported on standard error and answered with the empty reply.
  void SetMethodCallHandler(MethodCallHandler handler);

 private:
  BinaryMessenger* messenger_;
  std::string name_;
  const StandardMethodCodec* codec_;
};

}  // namespace tavolinix_client_wrapper

#endif  // TAVOLINIX_HOST_ENGINE_METHOD_CHANNEL_H_
