// The namespace of our client wrapper, and `flutter`, the name the host's
// code uses for it.
//
// NOTE: a vendor's plugin compiled into the executable (the firebase_core
// plugin of a release build) brings its own compiled copy of the engine's
// client wrapper, in namespace flutter, with the same class names as ours
// but other layouts. Were ours in flutter too, the link would either fail on
// duplicates or, worse, keep one copy of each inline function and vtable for
// both. Our classes therefore live in tavolinix_client_wrapper, and `flutter`
// is only an alias in our translation units: no symbol of ours carries it.
#ifndef TAVOLINIX_HOST_ENGINE_CLIENT_WRAPPER_NAMESPACE_H_
#define TAVOLINIX_HOST_ENGINE_CLIENT_WRAPPER_NAMESPACE_H_

namespace tavolinix_client_wrapper {}

// Set only where these sources are compiled a second time as a vendor's
// plugin compiles its copy: the firebase_core stand-in, which shows that the
// two copies link side by side.
#ifndef TAVOLINIX_CLIENT_WRAPPER_IN_FLUTTER
namespace flutter = tavolinix_client_wrapper;
#endif

#endif  // TAVOLINIX_HOST_ENGINE_CLIENT_WRAPPER_NAMESPACE_H_
