// The application's end of the messenger: what it sends to the host's
// handlers, and the transcript lines for what reaches it.
#ifndef TAVOLINIX_STANDINS_ENGINE_APP_CHANNEL_H_
#define TAVOLINIX_STANDINS_ENGINE_APP_CHANNEL_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/engine/flutter_desktop_api.h"
#include "standins/engine/live_objects.h"

namespace standin {

// Delivers `bytes` to the host's handler on `channel` of the engine's
// messenger, as the application would. The answer, whenever the host sends
// it, becomes a `reply` line; a channel without handler answers at once with
// the empty reply, as an engine does. `method` names the method of an
// `invoke` (none for raw bytes).
void SendToHost(FlutterDesktopEngineRef engine, const std::string& channel,
                const std::vector<std::uint8_t>& bytes, const std::optional<std::string>& method);

// Writes the `reply` line for the host's answer to `pending`, and shows the
// answer in the demo panel's log.
void RecordReply(const PendingReply& pending, const std::uint8_t* data, std::size_t size);

// Writes the `call` line for a message from the host to the application on
// `messenger`, and shows it in the demo panel's log when the panel shows
// messages on that channel.
void RecordCall(FlutterDesktopMessengerRef messenger, const std::string& channel,
                const std::uint8_t* data, std::size_t size);

// Answers a message the host sent with a reply handler: the application has
// no handlers, so the empty reply, delivered later on the window thread.
void AnswerEmptyLater(FlutterDesktopMessengerRef messenger, FlutterDesktopBinaryReply reply,
                      void* userData);

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_APP_CHANNEL_H_
