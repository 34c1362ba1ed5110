#include "standins/plugins/app_link_receiver.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "standins/plugins/app_link_message.h"

namespace standin {
namespace {

constexpr std::uint8_t kStringTag = 7;

// TAVOLINIX_STANDIN_LINK_STALL_MS, read at registration: how long the
// receiver keeps the window's thread (and the sender) waiting after it has
// forwarded a link, as an application slow to take one would. 0: no stall.
DWORD linkStallMs = 0;

// Returns the stall that the environment asks for; 0 when none or unreadable.
DWORD LinkStallFromEnvironment() {
  char text[16] = {};
  const DWORD length = GetEnvironmentVariableA(kLinkStallVariable, text, sizeof text);
  if (length == 0 || length >= sizeof text) return 0;
  return static_cast<DWORD>(std::strtoul(text, nullptr, 10));
}

// Appends `value` in the codec's size form: one byte up to 253, else 254 and
// 16 bits, or 255 and 32 bits, little-endian.
void AppendSize(std::vector<std::uint8_t>& out, std::uint32_t value) {
  if (value < 254) {
    out.push_back(static_cast<std::uint8_t>(value));
    return;
  }
  const int width = value <= 0xFFFF ? 2 : 4;
  out.push_back(width == 2 ? 254 : 255);
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Returns the standard codec's encoding of the UTF-8 text as a string value.
std::vector<std::uint8_t> EncodeStringValue(const void* utf8, DWORD size) {
  std::vector<std::uint8_t> out{kStringTag};
  AppendSize(out, size);
  const auto* bytes = static_cast<const std::uint8_t*>(utf8);
  if (size != 0) out.insert(out.end(), bytes, bytes + size);
  return out;
}

// Takes a handed-over link (WM_COPYDATA with our tag) and reports it handled,
// which is what tells the sender it arrived. Any other message, and any other
// WM_COPYDATA, stays with the window.
bool ReceiveAppLink(HWND /*window*/, UINT message, WPARAM /*wparam*/, LPARAM lparam,
                    void* user_data, LRESULT* result) {
  if (message != WM_COPYDATA) return false;
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
  if (data == nullptr || data->dwData != kAppLinkCopyDataTag) return false;

  const std::vector<std::uint8_t> encoded = EncodeStringValue(data->lpData, data->cbData);
  // Whether the application listens on the channel is its business; the link
  // was delivered to this instance either way.
  (void)FlutterDesktopMessengerSend(static_cast<FlutterDesktopMessengerRef>(user_data),
                                    kAppLinkChannel, encoded.data(), encoded.size());
  if (linkStallMs != 0) Sleep(linkStallMs);
  *result = TRUE;
  return true;
}

}  // namespace

void InstallAppLinkReceiver(FlutterDesktopPluginRegistrarRef registrar,
                            FlutterDesktopMessengerRef messenger) {
  linkStallMs = LinkStallFromEnvironment();
  FlutterDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate(registrar, &ReceiveAppLink,
                                                                  messenger);
}

}  // namespace standin
