/*
 * Turns a launch's facts and its finished decision into texts for the log. DecisionRecord picks a
 * sentence by outcome and appends whatever Reasons gathers from the decision's flags, so a plain
 * start can carry reasons too. The functions keep no state and write nothing themselves; the
 * caller records the strings.
 */
#include "host/entry/launch_records.h"

#include "host/entry/handoff.h"

namespace tavolinix {

namespace {

// Returns why the launch waited, or took the path it took; empty when it
// went straight through.
std::string Reasons(const LaunchDecision& decision) {
  std::string reasons;
  const auto add = [&reasons](const char* reason) {
    // Tests the string before appending: the first reason follows "; " and later ones ", ", so the
    // result, empty or not, can be appended directly to a sentence.
    reasons += reasons.empty() ? "; " : ", ";
    reasons += reason;
  };
  // The flags are independent, so several reasons can appear, in this fixed order and not in the
  // order they happened.
  if (decision.waited) add("waited: the instance holding the lock was not ready yet");
  if (decision.metClosingInstance) add("the instance found first was closing");
  if (decision.lockFromDeadOwner) add("took over the lock of an instance that died holding it");
  if (decision.handedToInstanceWithoutLock) add("the running instance predates the lock");
  if (decision.lockUnusable) add("the lock could not be opened: window lookup only");
  if (decision.metUnansweringInstance) add("the running instance did not answer");
  if (decision.waitedForRestart) add("waited while the watchdog held the instance as hung or restarting");
  return reasons;
}

}  // namespace

std::string StartRecord(const std::string& version, const std::string& executablePath,
                        std::size_t argumentCount) {
  // Only a count of exactly 1 takes the singular; zero gives "0 arguments".
  return "start: Tavolinix " + version + ", " + executablePath + ", " + std::to_string(argumentCount) +
         (argumentCount == 1 ? " argument" : " arguments");
}

std::string DecisionRecord(const LaunchDecision& decision) {
  switch (decision.outcome) {
    case LaunchDecision::Outcome::kStartHere:
      return "single instance: started" + Reasons(decision);
    case LaunchDecision::Outcome::kHandedOver:
      return "single instance: handed over to the running instance" + Reasons(decision);
    case LaunchDecision::Outcome::kNoReadyInstance:
      // Integer division gives whole seconds: 30000 ms reads "30 s", and a bound of 1500 would
      // read "1 s".
      return "single instance: no instance became ready within " +
             std::to_string(kReadyWaitBoundMs / 1000) + " s; started nothing" + Reasons(decision);
    case LaunchDecision::Outcome::kInstanceMoreElevated:
      return "single instance: the running instance runs elevated (as administrator) and this launch does "
             "not, so Windows would drop the link; started nothing" + Reasons(decision);
    case LaunchDecision::Outcome::kLinkUnconfirmed:
      return "single instance: the link call to the running instance did not return within " +
             std::to_string(kAppLinkBoundMs / 1000) +
             " s; the link may not have arrived and is not sent again; started nothing" + Reasons(decision);
  }
  // Reached only by a value outside the enumerators, since each case returns.
  return "single instance: ?";
}

std::string ExitRecord(int exitCode) { return "exit code " + std::to_string(exitCode); }

}  // namespace tavolinix
