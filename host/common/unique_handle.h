// UniqueHandle: sole ownership of one Win32 handle, released exactly once.
//
// Each handle kind is a one-line alias naming its release function, in the
// spirit of WIL's unique_any. Releasing sets the stored value back to null.
#ifndef TAVOLINIX_HOST_COMMON_UNIQUE_HANDLE_H_
#define TAVOLINIX_HOST_COMMON_UNIQUE_HANDLE_H_

#include <windows.h>

#include <utility>

namespace tavolinix {

template <typename Handle, auto Release>
class UniqueHandle {
 public:
  UniqueHandle() noexcept = default;
  explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Detach()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Detach());
    return *this;
  }
  ~UniqueHandle() { Reset(); }

  // Returns the handle, still owned.
  Handle Get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != Handle{}; }

  // Releases the owned handle (if any) and takes `handle` instead.
  void Reset(Handle handle = Handle{}) noexcept {
    Handle old = std::exchange(handle_, handle);
    // Release results are not actionable at this point: the handle is gone
    // either way.
    if (old != Handle{}) (void)Release(old);
  }

  // Gives up ownership without releasing.
  Handle Detach() noexcept { return std::exchange(handle_, Handle{}); }

 private:
  Handle handle_{};
};

using UniqueKernelHandle = UniqueHandle<HANDLE, &CloseHandle>;
using UniqueMenu = UniqueHandle<HMENU, &DestroyMenu>;
using UniqueIcon = UniqueHandle<HICON, &DestroyIcon>;
using UniqueModule = UniqueHandle<HMODULE, &FreeLibrary>;
using UniqueLocalMemory = UniqueHandle<HLOCAL, &LocalFree>;
using UniqueFindHandle = UniqueHandle<HANDLE, &FindClose>;

// NOTE: CreateFileW and FindFirstFileW report failure as INVALID_HANDLE_VALUE,
// not null; their result goes through this before an owner takes it, so that
// a failure reads as "no handle".
inline HANDLE NullIfInvalid(HANDLE handle) noexcept {
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_COMMON_UNIQUE_HANDLE_H_
