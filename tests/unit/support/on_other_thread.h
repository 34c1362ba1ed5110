// Runs a piece of a test on a thread of its own: a fresh thread is in no COM
// apartment and owns no mutex, as another process's main thread would be.
#ifndef TAVOLINIX_TESTS_UNIT_SUPPORT_ON_OTHER_THREAD_H_
#define TAVOLINIX_TESTS_UNIT_SUPPORT_ON_OTHER_THREAD_H_

#include <windows.h>

#include <gtest/gtest.h>

#include "host/common/unique_handle.h"

namespace testing_support {

// Runs `body` on a new thread and waits (up to 10 s) for the thread to end.
template <typename Body>
void OnOtherThread(Body body) {
  struct Call {
    static DWORD WINAPI Run(void* parameter) {
      (*static_cast<Body*>(parameter))();
      return 0;
    }
  };
  tavolinix::UniqueKernelHandle thread(CreateThread(nullptr, 0, &Call::Run, &body, 0, nullptr));
  ASSERT_TRUE(thread);
  ASSERT_EQ(WaitForSingleObject(thread.Get(), 10000), WAIT_OBJECT_0);
}

}  // namespace testing_support

#endif  // TAVOLINIX_TESTS_UNIT_SUPPORT_ON_OTHER_THREAD_H_
