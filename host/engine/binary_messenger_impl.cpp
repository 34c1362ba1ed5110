// Implements the messenger's two directions: calls from the engine into the
// stored handlers, and messages (with or without a reply) to the engine.
#include "host/engine/binary_messenger_impl.h"

#include <memory>
#include <utility>

namespace tavolinix_client_wrapper {
namespace {

// The engine's entry into a stored handler for one incoming message.
void ForwardMessage(FlutterDesktopMessengerRef messenger, const FlutterDesktopMessage* message,
                    void* user_data) {
  // A copy, so that a handler that replaces or removes itself while it runs
  // does not destroy the function that is running.
  const BinaryMessageHandler handler = *static_cast<const BinaryMessageHandler*>(user_data);
  const FlutterDesktopMessageResponseHandle* response_handle = message->response_handle;
  BinaryReply reply = [messenger, response_handle](const std::uint8_t* data,
                                                   std::size_t size) mutable {
    // The handle is spent by its first response; a message sent without one
    // expects no answer at all.
    if (response_handle == nullptr) return;
    FlutterDesktopMessengerSendResponse(messenger, std::exchange(response_handle, nullptr), data,
                                        size);
  };
  handler(message->message, message->message_size, std::move(reply));
}

// The engine's entry for the reply to a message sent with SendWithReply; owns
// and ends the pending reply.
void ForwardReply(const std::uint8_t* data, std::size_t data_size, void* user_data) {
  const std::unique_ptr<BinaryReply> reply(static_cast<BinaryReply*>(user_data));
  (*reply)(data_size == 0 ? nullptr : data, data_size);
}

}  // namespace

void BinaryMessengerImpl::Send(const std::string& channel, const std::uint8_t* message,
                               std::size_t message_size, BinaryReply reply) const {
  if (!reply) {
    // Nothing awaits the message, so a refused one has no one to tell.
    (void)FlutterDesktopMessengerSend(messenger_, channel.c_str(), message, message_size);
    return;
  }
  auto pending = std::make_unique<BinaryReply>(std::move(reply));
  if (FlutterDesktopMessengerSendWithReply(messenger_, channel.c_str(), message, message_size,
                                           &ForwardReply, pending.get())) {
    // The engine calls ForwardReply, which ends it.
    (void)pending.release();
  }
}

void BinaryMessengerImpl::SetMessageHandler(const std::string& channel,
                                            BinaryMessageHandler handler) {
  if (!handler) {
    FlutterDesktopMessengerSetCallback(messenger_, channel.c_str(), nullptr, nullptr);
    handlers_.erase(channel);
    return;
  }
  BinaryMessageHandler& stored = handlers_[channel];
  stored = std::move(handler);
  FlutterDesktopMessengerSetCallback(messenger_, channel.c_str(), &ForwardMessage, &stored);
}

}  // namespace tavolinix_client_wrapper
