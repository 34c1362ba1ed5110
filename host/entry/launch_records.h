// The texts of the host's own log records about a launch. Argument text never
// appears in them: links carry order data.
#ifndef TAVOLINIX_HOST_ENTRY_LAUNCH_RECORDS_H_
#define TAVOLINIX_HOST_ENTRY_LAUNCH_RECORDS_H_

#include <cstddef>
#include <string>

#include "host/entry/launch_decision.h"

namespace tavolinix {

// "start: Tavolinix VERSION, EXECUTABLE, N arguments".
std::string StartRecord(const std::string& version, const std::string& executablePath,
                        std::size_t argumentCount);

// "single instance: …": what the launch decided, and why when it waited.
std::string DecisionRecord(const LaunchDecision& decision);

// "exit code N".
std::string ExitRecord(int exitCode);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_ENTRY_LAUNCH_RECORDS_H_
