/*
 * Turns channel traffic into single log lines, with values printed as JSON. DescribeReply words a
 * reply that is already decoded, while DescribeMessageToApp first picks a decoder by channel name.
 * Host messages that fail to decode are shown in hex, so their line still tells what arrived.
 */
#include "standins/engine/demo_log_text.h"

#include "standins/engine/app_json.h"
#include "standins/plugins/app_link_message.h"

namespace standin {

namespace {

// Returns the value as the transcript writes it, or a word for "nothing".
std::string ValueText(const AppValue& value) {
  if (value == AppValue()) return "(no value)";
  return ToJson(value);
}

}  // namespace

std::string DescribeReply(const std::string& channel, const std::optional<std::string>& method,
                          const AppReply& reply) {
  // For the method "initTray" this gives "reply to initTray: "; a raw message is named by its
  // channel instead.
  const std::string prefix = "reply to " + (method ? *method : "a message on " + channel) + ": ";
  switch (reply.kind) {
    case AppReply::Kind::kSuccess:
      return prefix + "success " + ValueText(reply.value);
    case AppReply::Kind::kError: {
      std::string text = prefix + "error " + reply.code;
      if (reply.message) text += " " + JsonString(*reply.message);
      if (reply.details != AppValue()) text += " " + ToJson(reply.details);
      return text;
    }
    case AppReply::Kind::kNotImplemented:
      return prefix + "not implemented";
    case AppReply::Kind::kUndecodable:
      return prefix + "undecodable";
  }
  // Reached only when `kind` holds none of the enumerators above.
  return prefix + "undecodable";
}

std::string DescribeMessageToApp(const std::string& channel, const std::uint8_t* data,
                                 std::size_t size) {
  if (channel == kWindowChannel) {
    const std::optional<AppMethodCall> call = DecodeMethodCall(data, size);
    if (!call) return "host sent an undecodable message: " + Hex(data, size);
    return "host called " + call->method + " " + ValueText(call->arguments);
  }
  if (channel == kAppLinkChannel) {
    const std::optional<AppValue> link = DecodeValue(data, size);
    // A link that decodes to something other than a string leaves `text` null as well, so it is
    // logged in hex like bytes that did not decode.
    const std::string* text = link ? std::get_if<std::string>(&link->data) : nullptr;
    if (text == nullptr) return "link handed over, undecodable: " + Hex(data, size);
    return "link handed over: " + *text;
  }
  return std::string();
}

}  // namespace standin
