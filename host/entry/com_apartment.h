// The thread's single-threaded COM apartment, for the plugins that need COM.
#ifndef TAVOLINIX_HOST_ENTRY_COM_APARTMENT_H_
#define TAVOLINIX_HOST_ENTRY_COM_APARTMENT_H_

namespace tavolinix {

class ComApartment {
 public:
  // Enters a single-threaded apartment on the calling thread. A failure (the
  // thread is already in a multithreaded one, say) is not fatal: start-up
  // goes on without.
  ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() { Leave(); }

  // Leaves the apartment, once, and only when entering succeeded: an
  // unbalanced CoUninitialize could end an apartment that someone else
  // started on this thread. Call it on the thread that entered, after
  // everything made in the apartment (engine, plugins) is gone.
  void Leave();

  bool Entered() const { return entered; }

 private:
  bool entered = false;
};

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_ENTRY_COM_APARTMENT_H_
