// The engine library's plain C interface (flutter_windows.dll), declared by us.
//
// The host calls the engine only through these functions, so the same
// Tavolinix.exe runs with the vendor's library on Windows and with our stand-in
// under Wine. Names, parameter types and record layouts must match the vendor's
// library exactly: tests/unit/engine/abi_layout_test.cpp pins the layouts at
// compile time.
#ifndef TAVOLINIX_HOST_ENGINE_FLUTTER_DESKTOP_API_H_
#define TAVOLINIX_HOST_ENGINE_FLUTTER_DESKTOP_API_H_

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif
#include <windows.h>

#ifdef TAVOLINIX_ENGINE_LIBRARY
// Chosen when TAVOLINIX_ENGINE_LIBRARY is defined, for the build that implements these functions;
// the declarations below then become the library's exports.
#define FLUTTER_DESKTOP_EXPORT __declspec(dllexport)
#else
// The host's side: the same declarations become imports, so both sides compile against one set of
// signatures.
#define FLUTTER_DESKTOP_EXPORT __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Handles: pointers to incomplete structs, one type each.
typedef struct FlutterDesktopEngine* FlutterDesktopEngineRef;
typedef struct FlutterDesktopViewController* FlutterDesktopViewControllerRef;
typedef struct FlutterDesktopView* FlutterDesktopViewRef;
// BinaryMessengerImpl keeps this handle as a plain value and takes no reference of its own.
typedef struct FlutterDesktopMessenger* FlutterDesktopMessengerRef;
typedef struct FlutterDesktopPluginRegistrar* FlutterDesktopPluginRegistrarRef;
// Unlike the handles above, this names the struct itself, not a pointer to it, so users write the
// const and the star themselves.
typedef struct _FlutterDesktopMessageResponseHandle FlutterDesktopMessageResponseHandle;

// The two integer engine settings: 0 means "no preference" and "default".
typedef enum {
  // Zero, so a value-initialized FlutterDesktopEngineProperties already carries this setting; the
  // same holds for the thread policy below.
  kFlutterDesktopNoGpuPreference = 0,
} FlutterDesktopGpuPreference;

typedef enum {
  kFlutterDesktopDefaultUIThreadPolicy = 0,
} FlutterDesktopUIThreadPolicy;

// Carries no size field, so field order and types are the whole agreement with the library. With
// 64-bit pointers and 4-byte enums, the four pointers take bytes 0 to 31, the count sits at 32,
// four bytes of padding follow, the argument array is at 40 and the enums at 48 and 52: 56 bytes
// in all.
typedef struct {
  const wchar_t* assets_path;
  const wchar_t* icu_data_path;
  const wchar_t* aot_library_path;
  const char* dart_entrypoint;
  int dart_entrypoint_argc;
  const char** dart_entrypoint_argv;
  FlutterDesktopGpuPreference gpu_preference;
  FlutterDesktopUIThreadPolicy ui_thread_policy;
} FlutterDesktopEngineProperties;

// ForwardMessage copies only response_handle out of this record into its reply, so a reply kept
// for later does not reach back into the record.
typedef struct {
  size_t struct_size;
  const char* channel;
  const uint8_t* message;
  // The only mark of where the message ends: the bytes are binary and may contain zeros.
  size_t message_size;
  // When not null, the message must be answered exactly once with
  // FlutterDesktopMessengerSendResponse.
  const FlutterDesktopMessageResponseHandle* response_handle;
} FlutterDesktopMessage;

typedef void (*VoidCallback)(void* user_data);
// ForwardReply receives a heap-allocated BinaryReply as user_data and deletes it after running it,
// so one accepted send must lead to one call at most.
typedef void (*FlutterDesktopBinaryReply)(const uint8_t* data, size_t data_size, void* user_data);
// For ForwardMessage, user_data is the address of a handler inside BinaryMessengerImpl's map, so
// that entry must exist for as long as the callback is registered.
typedef void (*FlutterDesktopMessageCallback)(FlutterDesktopMessengerRef messenger,
                                              const FlutterDesktopMessage* message,
                                              void* user_data);
// Has no user_data: the registrar's value is all a callback gets to find the state that belongs to
// it.
typedef void (*FlutterDesktopOnPluginRegistrarDestroyed)(FlutterDesktopPluginRegistrarRef registrar);
// Sets *result and returns true when it handled the message.
typedef bool (*FlutterDesktopWindowProcCallback)(HWND hwnd, UINT message, WPARAM wparam,
                                                 LPARAM lparam, void* user_data, LRESULT* result);

// Engine.
FLUTTER_DESKTOP_EXPORT FlutterDesktopEngineRef
FlutterDesktopEngineCreate(const FlutterDesktopEngineProperties* engine_properties);
FLUTTER_DESKTOP_EXPORT bool FlutterDesktopEngineDestroy(FlutterDesktopEngineRef engine);
FLUTTER_DESKTOP_EXPORT FlutterDesktopMessengerRef
FlutterDesktopEngineGetMessenger(FlutterDesktopEngineRef engine);
FLUTTER_DESKTOP_EXPORT FlutterDesktopPluginRegistrarRef
FlutterDesktopEngineGetPluginRegistrar(FlutterDesktopEngineRef engine, const char* plugin_name);
// The callback serves one frame; hearing of a later one takes another call. What user_data points
// to must last until then.
FLUTTER_DESKTOP_EXPORT void FlutterDesktopEngineSetNextFrameCallback(FlutterDesktopEngineRef engine,
                                                                     VoidCallback callback,
                                                                     void* user_data);
FLUTTER_DESKTOP_EXPORT void FlutterDesktopEngineReloadSystemFonts(FlutterDesktopEngineRef engine);

// View controller and view.
FLUTTER_DESKTOP_EXPORT FlutterDesktopViewControllerRef
FlutterDesktopViewControllerCreate(int width, int height, FlutterDesktopEngineRef engine);
FLUTTER_DESKTOP_EXPORT void FlutterDesktopViewControllerDestroy(FlutterDesktopViewControllerRef controller);
FLUTTER_DESKTOP_EXPORT FlutterDesktopEngineRef
FlutterDesktopViewControllerGetEngine(FlutterDesktopViewControllerRef controller);
FLUTTER_DESKTOP_EXPORT FlutterDesktopViewRef
FlutterDesktopViewControllerGetView(FlutterDesktopViewControllerRef controller);
FLUTTER_DESKTOP_EXPORT void FlutterDesktopViewControllerForceRedraw(FlutterDesktopViewControllerRef controller);
// True means the message was handled and the window procedure should return *result; on false it
// carries on with its own handling.
FLUTTER_DESKTOP_EXPORT bool FlutterDesktopViewControllerHandleTopLevelWindowProc(
    FlutterDesktopViewControllerRef controller, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
    LRESULT* result);
FLUTTER_DESKTOP_EXPORT HWND FlutterDesktopViewGetHWND(FlutterDesktopViewRef view);

// Process-wide.
FLUTTER_DESKTOP_EXPORT UINT FlutterDesktopGetDpiForMonitor(HMONITOR monitor);
// 96 means 100% scaling, so a window at 144 is drawn at 144 / 96 = 1.5 times its logical size.
FLUTTER_DESKTOP_EXPORT UINT FlutterDesktopGetDpiForHWND(HWND hwnd);
// Makes the library's own C runtime follow the process's current standard handles. It may keep the
// handle values it finds, so they have to stay valid afterwards.
FLUTTER_DESKTOP_EXPORT void FlutterDesktopResyncOutputStreams(void);

// Messenger.
FLUTTER_DESKTOP_EXPORT bool FlutterDesktopMessengerSend(FlutterDesktopMessengerRef messenger,
                                                        const char* channel, const uint8_t* message,
                                                        size_t message_size);
// The result decides who owns user_data. On true, BinaryMessengerImpl::Send releases its pointer
// and leaves the deletion to ForwardReply; on false, its unique_ptr frees the pending reply, which
// then never runs.
FLUTTER_DESKTOP_EXPORT bool FlutterDesktopMessengerSendWithReply(FlutterDesktopMessengerRef messenger,
                                                                 const char* channel,
                                                                 const uint8_t* message,
                                                                 size_t message_size,
                                                                 FlutterDesktopBinaryReply reply,
                                                                 void* user_data);
// Spends the handle. ForwardMessage's reply sets its stored handle to null as it passes it here,
// so calling that same reply object again returns early.
FLUTTER_DESKTOP_EXPORT void FlutterDesktopMessengerSendResponse(
    FlutterDesktopMessengerRef messenger, const FlutterDesktopMessageResponseHandle* handle,
    const uint8_t* data, size_t data_length);
// A null callback removes the registration. SetMessageHandler stores a handler before registering
// its address, and unregisters before erasing it, so the engine is not left with the address of an
// erased map entry.
FLUTTER_DESKTOP_EXPORT void FlutterDesktopMessengerSetCallback(FlutterDesktopMessengerRef messenger,
                                                               const char* channel,
                                                               FlutterDesktopMessageCallback callback,
                                                               void* user_data);
// Pairs with FlutterDesktopMessengerRelease; a reference keeps the messenger handle valid, not the
// engine behind it.
FLUTTER_DESKTOP_EXPORT FlutterDesktopMessengerRef
FlutterDesktopMessengerAddRef(FlutterDesktopMessengerRef messenger);
FLUTTER_DESKTOP_EXPORT void FlutterDesktopMessengerRelease(FlutterDesktopMessengerRef messenger);
// The answer can be outdated at once if the engine ends on another thread, so check and use belong
// between Lock and Unlock.
FLUTTER_DESKTOP_EXPORT bool FlutterDesktopMessengerIsAvailable(FlutterDesktopMessengerRef messenger);
FLUTTER_DESKTOP_EXPORT FlutterDesktopMessengerRef
FlutterDesktopMessengerLock(FlutterDesktopMessengerRef messenger);
FLUTTER_DESKTOP_EXPORT void FlutterDesktopMessengerUnlock(FlutterDesktopMessengerRef messenger);

// Plugin registrar.
FLUTTER_DESKTOP_EXPORT FlutterDesktopMessengerRef
FlutterDesktopPluginRegistrarGetMessenger(FlutterDesktopPluginRegistrarRef registrar);
FLUTTER_DESKTOP_EXPORT void FlutterDesktopPluginRegistrarSetDestructionHandler(
    FlutterDesktopPluginRegistrarRef registrar, FlutterDesktopOnPluginRegistrarDestroyed callback);
FLUTTER_DESKTOP_EXPORT void FlutterDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate(
    FlutterDesktopPluginRegistrarRef registrar, FlutterDesktopWindowProcCallback delegate,
    void* user_data);
// Takes no user_data, so the function pointer alone names the registration: one function
// registered twice with different data cannot be told apart here.
FLUTTER_DESKTOP_EXPORT void FlutterDesktopPluginRegistrarUnregisterTopLevelWindowProcDelegate(
    FlutterDesktopPluginRegistrarRef registrar, FlutterDesktopWindowProcCallback delegate);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // TAVOLINIX_HOST_ENGINE_FLUTTER_DESKTOP_API_H_
