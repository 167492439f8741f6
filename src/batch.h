/// runBatch: one job per file, several at once, printed as if one by one.
///
/// Jobs take the files in argument order from a shared counter, so at most
/// `jobs` files are in work at any time and memory does not grow with the
/// number of files. Each job writes into a console of its own; its lines
/// (standard output and logger, in the order the job wrote them) are
/// printed as one group once every file before it is done, so the text of
/// a run is the same whatever order the jobs finish in.
///
/// A failing job does not stop the others: its error becomes the logger
/// line "file %q failed: %v" at the end of its group. After the last group
/// comes the progress line "batch: %d converted, %d failed". With
/// `progressLine`, a line on standard error counts the files done while
/// the run lasts (for a terminal: it is redrawn with a carriage return and
/// erased before every group and at the end).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console.h"
#include "run.h"
#include "status.h"

/// Converts one file, reporting through the console it is given.
using BatchJob = std::function<Status(const std::string& file, const Console& console)>;

/// What must be known of every file before any job starts: `look(i)` runs
/// for every file index on the job threads (so the checks of a long list
/// cost no serial time), then `approve()` once; when it fails, no job runs
/// and runBatch returns its status without a last line.
struct BatchSurvey {
  std::function<void(size_t index)> look;
  std::function<Status()> approve;
};

struct BatchSettings {
  int jobs = 1;               // files in work at once (at least 1)
  bool progressLine = false;  // the live count on standard error
  Console console;            // where the groups and the last line go
};

/// Runs `job` for every file. Fails with "%d of %d files failed" when any
/// job failed.
Status runBatch(const std::vector<std::string>& files, const BatchSettings& settings, const BatchJob& job,
                const BatchSurvey& survey = {});

/// -batch: every file converted on its own with processFiles, as if it were
/// the only argument. Two files that would be written under one name fail
/// the run before anything is written: "%q and %q would both be written to
/// %q" (raw: to one stem).
Status processBatch(const std::vector<std::string>& files, const RunSettings& settings, const BatchSettings& batch);

/// Files a command line can ask to convert at once at most (-jobs).
inline constexpr int maxBatchJobs = 256;
