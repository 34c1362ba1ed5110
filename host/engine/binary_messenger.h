// flutter::BinaryMessenger: raw messages on named channels.
#ifndef TAVOLINIX_HOST_ENGINE_BINARY_MESSENGER_H_
#define TAVOLINIX_HOST_ENGINE_BINARY_MESSENGER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "host/engine/client_wrapper_namespace.h"

namespace tavolinix_client_wrapper {

// Delivers one reply: the bytes, or (nullptr, 0) for the empty reply.
using BinaryReply = std::function<void(const std::uint8_t* reply, std::size_t reply_size)>;
// Handles one incoming message; `reply` must be called exactly once.
using BinaryMessageHandler =
    std::function<void(const std::uint8_t* message, std::size_t message_size, BinaryReply reply)>;

class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;

  // Sends a message; `reply`, when set, receives the answer.
  virtual void Send(const std::string& channel, const std::uint8_t* message,
                    std::size_t message_size, BinaryReply reply = nullptr) const = 0;
  // Sets the channel's handler, replacing any earlier one; an empty handler
  // removes it.
  virtual void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

}  // namespace tavolinix_client_wrapper

#endif  // TAVOLINIX_HOST_ENGINE_BINARY_MESSENGER_H_
