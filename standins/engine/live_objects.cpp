/*
 * Holds the process-wide handle tables and the rules for looking up and ending what is in them.
 * The Find functions here report an unknown handle as misuse and return null, so callers must
 * check the result. Ending an engine also ends its registrar, but its messenger may live on while
 * references remain. FindAvailableMessenger rejects such a messenger, whereas FindMessenger still
 * returns it.
 */
#include "standins/engine/live_objects.h"

#include <cstdio>

#include "standins/engine/transcript.h"

namespace standin {

std::uintptr_t NextHandleToken() {
  // Far from small integers and typical heap addresses, so that a handle of
  // ours is easy to tell in a transcript; 16 apart like real allocations.
  static std::atomic<std::uintptr_t> next{0x5a000000};
  // Returns the value before the addition: the first handle is 0x5a000000, the next 0x5a000010.
  // The atomic step gives concurrent callers different tokens.
  return next.fetch_add(0x10);
}

LiveObjects& Live() {
  static LiveObjects live;
  return live;
}

void ReportMisuse(const char* function, const void* handle) {
  // "0x", at most 16 hex digits and the terminator take 19 characters.
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(handle)));
  TranscriptLine("misuse").AddString("function", function).AddString("handle", text).Write();
}

namespace {

template <typename Handle, typename Object>
Object* FindOrReport(const HandleTable<Handle, Object>& table, Handle handle, const char* function) {
  Object* object = table.Find(handle);
  if (object == nullptr) ReportMisuse(function, handle);
  return object;
}

}  // namespace

Engine* FindEngine(FlutterDesktopEngineRef engine, const char* function) {
  return FindOrReport(Live().engines, engine, function);
}

Messenger* FindMessenger(FlutterDesktopMessengerRef messenger, const char* function) {
  return FindOrReport(Live().messengers, messenger, function);
}

Registrar* FindRegistrar(FlutterDesktopPluginRegistrarRef registrar, const char* function) {
  return FindOrReport(Live().registrars, registrar, function);
}

ViewController* FindController(FlutterDesktopViewControllerRef controller, const char* function) {
  return FindOrReport(Live().controllers, controller, function);
}

View* FindView(FlutterDesktopViewRef view, const char* function) {
  return FindOrReport(Live().views, view, function);
}

Messenger* FindAvailableMessenger(FlutterDesktopMessengerRef messenger, const char* function) {
  Messenger* found = Live().messengers.Find(messenger);
  if (found == nullptr || found->engine == nullptr) {
    ReportMisuse(function, messenger);
    return nullptr;
  }
  return found;
}

void ReleaseMessenger(FlutterDesktopMessengerRef messenger) {
  Messenger* found = Live().messengers.Find(messenger);
  if (found != nullptr && --found->references == 0) Live().messengers.Remove(messenger);
}

void EndEngine(FlutterDesktopEngineRef engine) {
  Engine* ended = Live().engines.Find(engine);
  if (ended == nullptr) return;
  if (Registrar* registrar = Live().registrars.Find(ended->registrar)) {
    // Runs while the registrar and engine are still in their tables and the messenger is still
    // attached, so the handler can still use their handles.
    if (registrar->destructionHandler != nullptr) registrar->destructionHandler(ended->registrar);
    Live().registrars.Remove(ended->registrar);
  }
  if (Messenger* messenger = Live().messengers.Find(ended->messenger)) {
    // This guard must end before ReleaseMessenger below, which may destroy the messenger together
    // with its lock.
    std::lock_guard<std::recursive_mutex> guard(messenger->lock);
    messenger->engine = nullptr;
    messenger->handlers.clear();
  }
  ReleaseMessenger(ended->messenger);
  // Comes last because `ended` is read up to this point and dangles afterwards.
  Live().engines.Remove(engine);
}

}  // namespace standin
