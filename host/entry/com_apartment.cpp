#include "host/entry/com_apartment.h"

#include <windows.h>
#include <objbase.h>

namespace tavolinix {

// S_FALSE (already in a single-threaded apartment) counts as entered: it
// takes a reference that must be given back like any other.
ComApartment::ComApartment() : entered(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

void ComApartment::Leave() {
  if (!entered) return;
  entered = false;
  CoUninitialize();
}

}  // namespace tavolinix
