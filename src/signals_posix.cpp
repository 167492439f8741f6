#include "signals.h"

#include <pthread.h>
#include <signal.h>

#include <vector>

#include "files.h"

namespace {

std::vector<int> terminatingSignals() {
  std::vector<int> signals{SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,
                           SIGUSR1, SIGSEGV, SIGUSR2, SIGALRM, SIGTERM,   SIGSTKFLT, SIGXCPU, SIGVTALRM,
                           SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
  for (int s = SIGRTMIN; s <= SIGRTMAX; s++) signals.push_back(s);
  return signals;
}

// The signal stays blocked while this runs, so raising it again marks it
// pending; on return it is delivered with the default action. A fault
// signal instead comes back when the faulting instruction runs again.
void onTerminatingSignal(int signal) {
  removePendingOutput();
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

// Replaces only the default action: an ignored signal stays ignored and a
// handler installed by someone else stays. One call sets the action and
// tells the old one, which is put back where it was not the default (the
// signals are blocked meanwhile): a run starts with half the calls.
void replaceDefault(int signal, const struct sigaction& action) {
  struct sigaction old{};
  if (sigaction(signal, &action, &old) != 0) return;
  if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) sigaction(signal, &old, nullptr);
}

}  // namespace

void installSignalHandlers() {
  const std::vector<int> signals = terminatingSignals();
  struct sigaction action{};
  action.sa_handler = onTerminatingSignal;
  // No second signal interrupts the cleanup.
  sigemptyset(&action.sa_mask);
  for (int s : signals) sigaddset(&action.sa_mask, s);
  // No signal is delivered while an action it should not meet is in place.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  for (int s : signals) replaceDefault(s, action);

  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  replaceDefault(SIGXFSZ, ignore);
  replaceDefault(SIGPIPE, ignore);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// Jobs leave the terminating signals to the main thread, whose handler
// removes the temporary files of every job (files.h).
void leaveSignalsToMainThread() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF})
    sigaddset(&set, signal);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}
