// HandleTable: the live objects of one handle kind, keyed by the opaque
// handle value given to the caller.
//
// Handles are tokens from one process-wide counter, never addresses: a token
// is never given out twice, so a handle that outlived its object (or one from
// another kind) is simply unknown, and the library never dereferences what a
// caller passes in. That is what lets the stand-in report misuse instead of
// crashing or, worse, acting on a newer object that reused the address.
#ifndef TAVOLINIX_STANDINS_ENGINE_HANDLE_TABLE_H_
#define TAVOLINIX_STANDINS_ENGINE_HANDLE_TABLE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace standin {

// Returns a handle value that no other handle of any kind ever had.
std::uintptr_t NextHandleToken();

template <typename Handle, typename Object>
class HandleTable {
 public:
  // Takes `object` and returns its new handle.
  Handle Add(std::unique_ptr<Object> object) {
    const Handle handle = reinterpret_cast<Handle>(NextHandleToken());
    std::lock_guard<std::mutex> guard(mutex_);
    objects_[handle] = std::move(object);
    return handle;
  }

  // Returns the live object of `handle`, or null for an ended or unknown one.
  Object* Find(Handle handle) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = objects_.find(handle);
    return found == objects_.end() ? nullptr : found->second.get();
  }

  // Ends `handle`: its object is destroyed and the handle is unknown from now on.
  void Remove(Handle handle) {
    std::unique_ptr<Object> ended;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      const auto found = objects_.find(handle);
      if (found == objects_.end()) return;
      ended = std::move(found->second);
      objects_.erase(found);
    }
    // `ended` is destroyed outside the lock: its destructor may end other handles.
  }

 private:
  // Guards `objects_`: the messenger's reference counting may run on any thread.
  mutable std::mutex mutex_;
  std::map<Handle, std::unique_ptr<Object>> objects_;
};

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_HANDLE_TABLE_H_
