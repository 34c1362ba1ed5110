// The demo panel's log in words: one short line for each reply the host gave
// and for each message the host sent to the application that the panel shows.
#ifndef TAVOLINIX_STANDINS_ENGINE_DEMO_LOG_TEXT_H_
#define TAVOLINIX_STANDINS_ENGINE_DEMO_LOG_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "standins/engine/app_codec.h"

namespace standin {

// The channel the panel calls the host on, and whose calls from the host it shows.
constexpr char kWindowChannel[] = "app.tavolinix/window";

// Returns the line for the host's `reply` to `method` on `channel` (a raw
// message when `method` is none): its kind, and its value or error.
std::string DescribeReply(const std::string& channel, const std::optional<std::string>& method,
                          const AppReply& reply);

// Returns the line for the message of `size` bytes that the host sent the
// application on `channel`: a method call on the window channel (such as
// "onTrayEvent") or a handed-over link. Empty for any other channel (the
// plugins' own), which the panel leaves out.
std::string DescribeMessageToApp(const std::string& channel, const std::uint8_t* data,
                                 std::size_t size);

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_DEMO_LOG_TEXT_H_
