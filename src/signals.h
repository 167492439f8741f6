/// How a run meets the signals that would end it.
///
/// Every signal whose default action ends the process (SIGHUP, SIGINT,
/// SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF,
/// SIGPWR, SIGIO, SIGSTKFLT, the real-time signals, and the faults SIGSEGV,
/// SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT) first removes the
/// temporary output files being written, then ends the process as it would
/// have anyway, with the same status. SIGKILL cannot be caught: it can leave
/// one hidden temporary file beside its target (".NAME.tmpXXXXXX").
///
/// A signal that the parent left ignored (nohup, a background job) stays
/// ignored, and one that someone in this process already handles (a
/// sanitizer, a fuzzer) keeps its handler. SIGXFSZ is ignored, so that a
/// file-size limit makes a write fail with "File too large", and SIGPIPE is
/// ignored, so that a closed standard output makes writes to it fail
/// instead of ending the conversion.
///
/// On Windows (signals_windows.cpp) Ctrl-C, Ctrl-Break and closing the
/// console window remove the temporary files likewise and end the process
/// with STATUS_CONTROL_C_EXIT (0xC000013A), as Windows ends a program that
/// has no handler; so does a crash.
#pragma once

/// Installs the handlers; safe to call more than once.
void installSignalHandlers();
/// For the threads of a batch: the signals that end the run are left to
/// the main thread, whose handler removes the temporary files of every job.
void leaveSignalsToMainThread();
