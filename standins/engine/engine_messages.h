// The engine's own messages on standard error, as a real engine writes some.
#ifndef TAVOLINIX_STANDINS_ENGINE_ENGINE_MESSAGES_H_
#define TAVOLINIX_STANDINS_ENGINE_ENGINE_MESSAGES_H_

namespace standin {

// Writes `text` and a line end, in one write, to the process's standard
// error handle: wherever the host points it (a console, a file or pipe, the
// host's log), nowhere without one. Where a message ends up shows where the
// engine's output goes.
void WriteEngineMessage(const char* text);

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_ENGINE_MESSAGES_H_
