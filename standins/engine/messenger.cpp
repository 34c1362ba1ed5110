// The messenger functions: one handler per channel, answers to the
// application's messages, messages from the host to the application, and the
// reference counting and locking that let the host outlive the engine safely.
#include <mutex>
#include <string>

#include "host/engine/flutter_desktop_api.h"
#include "standins/engine/app_channel.h"
#include "standins/engine/live_objects.h"
#include "standins/engine/transcript.h"

using standin::Live;

bool FlutterDesktopMessengerSend(FlutterDesktopMessengerRef messenger, const char* channel,
                                 const uint8_t* message, size_t message_size) {
  // The check comes before anything is recorded, so false means the call left no record. True
  // means only that the message was recorded, not that the application handled it.
  if (standin::FindAvailableMessenger(messenger, __func__) == nullptr) return false;
  standin::RecordCall(messenger, channel != nullptr ? channel : "", message, message_size);
  return true;
}

bool FlutterDesktopMessengerSendWithReply(FlutterDesktopMessengerRef messenger, const char* channel,
                                          const uint8_t* message, size_t message_size,
                                          FlutterDesktopBinaryReply reply, void* user_data) {
  // When this returns false no answer is scheduled, so `reply` is not called for this message. A
  // null `reply` is allowed and still returns true.
  if (standin::FindAvailableMessenger(messenger, __func__) == nullptr) return false;
  standin::RecordCall(messenger, channel != nullptr ? channel : "", message, message_size);
  // The application registers no handlers of its own: every message gets the
  // empty reply, later on the window's thread as a real engine would answer.
  if (reply != nullptr) standin::AnswerEmptyLater(messenger, reply, user_data);
  return true;
}

void FlutterDesktopMessengerSendResponse(FlutterDesktopMessengerRef messenger,
                                         const FlutterDesktopMessageResponseHandle* handle,
                                         const uint8_t* data, size_t data_length) {
  if (standin::FindAvailableMessenger(messenger, __func__) == nullptr) return;
  const standin::PendingReply* pending = Live().responses.Find(handle);
  if (pending == nullptr || pending->messenger != messenger) {
    // Answered before, never issued, or issued by another messenger.
    standin::ReportMisuse(__func__, handle);
    return;
  }
  // Recorded before the removal, because `pending` refers to the entry that Remove ends. Once
  // removed, a second response with the same handle finds nothing and is reported as misuse.
  standin::RecordReply(*pending, data, data_length);
  Live().responses.Remove(handle);
}

void FlutterDesktopMessengerSetCallback(FlutterDesktopMessengerRef messenger, const char* channel,
                                        FlutterDesktopMessageCallback callback, void* user_data) {
  standin::Messenger* found = standin::FindAvailableMessenger(messenger, __func__);
  if (found == nullptr) return;
  const std::string name = channel != nullptr ? channel : "";
  {
    // This is the mutex that FlutterDesktopMessengerLock takes. It is recursive, so a thread that
    // already holds the messenger's lock can register a handler without deadlocking.
    std::lock_guard<std::recursive_mutex> guard(found->lock);
    if (callback != nullptr) {
      // Replaces any earlier handler of the channel together with its user data.
      found->handlers[name] = standin::MessageHandler{callback, user_data};
    } else {
      // A null callback unregisters; erasing a channel that has no handler changes nothing.
      found->handlers.erase(name);
    }
  }
  standin::TranscriptLine("handler").AddString("channel", name).AddBool("set", callback != nullptr).Write();
}

FlutterDesktopMessengerRef FlutterDesktopMessengerAddRef(FlutterDesktopMessengerRef messenger) {
  // Looks for a live handle rather than an available messenger, so references can still be added
  // after the engine ended.
  standin::Messenger* found = standin::FindMessenger(messenger, __func__);
  if (found == nullptr) return nullptr;
  ++found->references;
  return messenger;
}

void FlutterDesktopMessengerRelease(FlutterDesktopMessengerRef messenger) {
  if (standin::FindMessenger(messenger, __func__) == nullptr) return;
  // A messenger starts with one reference, the engine's own. After one AddRef the count is 2: the
  // first release leaves 1 and keeps the handle live, the second ends it.
  standin::ReleaseMessenger(messenger);
}

bool FlutterDesktopMessengerIsAvailable(FlutterDesktopMessengerRef messenger) {
  const standin::Messenger* found = standin::FindMessenger(messenger, __func__);
  // An ended engine gives a quiet false, while an unknown handle also gives false but has been
  // reported as misuse by the lookup.
  return found != nullptr && found->engine != nullptr;
}

FlutterDesktopMessengerRef FlutterDesktopMessengerLock(FlutterDesktopMessengerRef messenger) {
  standin::Messenger* found = standin::FindMessenger(messenger, __func__);
  if (found == nullptr) return nullptr;
  // Blocks while another thread holds the lock. The depth is raised only afterwards, so that the
  // holder is the one changing it.
  found->lock.lock();
  ++found->lockDepth;
  return messenger;
}

void FlutterDesktopMessengerUnlock(FlutterDesktopMessengerRef messenger) {
  standin::Messenger* found = standin::FindMessenger(messenger, __func__);
  if (found == nullptr) return;
  if (found->lockDepth == 0) {
    standin::ReportMisuse(__func__, messenger);
    return;
  }
  // Lowered while the mutex is still held: after the unlock another thread may enter and change
  // the depth itself. Two Locks bring it to 2 and need two Unlocks.
  --found->lockDepth;
  found->lock.unlock();
}
