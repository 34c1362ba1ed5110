// flutter::BinaryMessengerImpl: BinaryMessenger over the engine library's
// messenger handle.
#ifndef TAVOLINIX_HOST_ENGINE_BINARY_MESSENGER_IMPL_H_
#define TAVOLINIX_HOST_ENGINE_BINARY_MESSENGER_IMPL_H_

#include <map>
#include <string>

#include "host/engine/binary_messenger.h"
#include "host/engine/client_wrapper_namespace.h"
#include "host/engine/flutter_desktop_api.h"

namespace tavolinix_client_wrapper {

class BinaryMessengerImpl : public BinaryMessenger {
 public:
  // `messenger` belongs to the engine, which must outlive this object while
  // handlers are set. Destroying this object unregisters nothing: by then the
  // engine may have ended, and the engine drops its callbacks when it ends.
  explicit BinaryMessengerImpl(FlutterDesktopMessengerRef messenger) : messenger_(messenger) {}
  BinaryMessengerImpl(const BinaryMessengerImpl&) = delete;
  BinaryMessengerImpl& operator=(const BinaryMessengerImpl&) = delete;

  void Send(const std::string& channel, const std::uint8_t* message, std::size_t message_size,
            BinaryReply reply = nullptr) const override;
  void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

 private:
  FlutterDesktopMessengerRef messenger_;
  // One handler per channel. The engine holds the address of the stored
  // handler as its callback's user data; map nodes never move.
  std::map<std::string, BinaryMessageHandler> handlers_;
};

}  // namespace tavolinix_client_wrapper

#endif  // TAVOLINIX_HOST_ENGINE_BINARY_MESSENGER_IMPL_H_
