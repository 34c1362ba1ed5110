// The message handler every stand-in plugin puts on its channel.
#ifndef TAVOLINIX_STANDINS_PLUGINS_NOT_IMPLEMENTED_HANDLER_H_
#define TAVOLINIX_STANDINS_PLUGINS_NOT_IMPLEMENTED_HANDLER_H_

#include "host/engine/flutter_desktop_api.h"

namespace standin {

// Answers every message once with the empty reply ("not implemented"): the
// stand-ins offer no methods, but a sender waiting for a reply must get one.
inline void AnswerNotImplemented(FlutterDesktopMessengerRef messenger,
                                 const FlutterDesktopMessage* message, void* /*user_data*/) {
  if (message->response_handle == nullptr) return;
  FlutterDesktopMessengerSendResponse(messenger, message->response_handle, nullptr, 0);
}

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_PLUGINS_NOT_IMPLEMENTED_HANDLER_H_
