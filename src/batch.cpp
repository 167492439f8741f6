#include "batch.h"

#include <pthread.h>
#include <sched.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <new>
#include <thread>

#include "files.h"
#include "format.h"
#include "formats.h"

namespace {

// A job's console text, kept in the order written until its turn comes.
class BufferedStreams : public ConsoleStreams {
 public:
  void out(std::string_view text) override { add(false, text); }
  void err(std::string_view text) override { add(true, text); }

  void replay(ConsoleStreams& to) const {
    for (const Piece& p : pieces_) p.err ? to.err(p.text) : to.out(p.text);
  }

 private:
  struct Piece {
    bool err;
    std::string text;
  };
  void add(bool err, std::string_view text) {
    if (!pieces_.empty() && pieces_.back().err == err) {
      pieces_.back().text.append(text);
    } else {
      pieces_.push_back({err, std::string(text)});
    }
  }
  std::vector<Piece> pieces_;
};

// What a file left to print; its text exists only while the file is in work
// or waiting for its turn.
struct Slot {
  std::unique_ptr<BufferedStreams> text;
  Status status;
  bool done = false;
};

// Jobs leave the terminating signals to the main thread, whose handler
// removes the temporary files of every job (files.h).
void blockTerminatingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF})
    sigaddset(&set, signal);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// A job that throws (out of memory, say) fails its file, not the process.
Status runGuarded(const BatchJob& job, const std::string& file, const Console& console) {
  try {
    return job(file, console);
  } catch (const std::bad_alloc&) {
    return Status::Error("out of memory");
  } catch (const std::exception& e) {
    return Status::Error(e.what());
  }
}

}  // namespace

int availableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

Status runBatch(const std::vector<std::string>& files, const BatchSettings& settings, const BatchJob& job) {
  const Console& console = settings.console;
  const size_t count = files.size();
  std::vector<Slot> slots(count);
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<size_t> next{0};
  size_t finished = 0;  // under mutex

  auto work = [&](bool inThread) {
    if (inThread) blockTerminatingSignals();
    for (size_t i = next++; i < count; i = next++) {
      Slot& slot = slots[i];
      auto text = std::make_unique<BufferedStreams>();
      const Console own(console.quiet(), console.verbose(), text.get());
      Status s = runGuarded(job, files[i], own);
      if (!s.ok()) own.logf("file %q failed: %v", files[i], s);
      std::lock_guard<std::mutex> lock(mutex);
      slot.text = std::move(text);
      slot.status = std::move(s);
      slot.done = true;
      finished++;
      changed.notify_one();
    }
  };
  const size_t threads = std::min(count, static_cast<size_t>(std::max(1, settings.jobs)));
  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (size_t t = 0; t < threads; t++) {
    try {
      workers.emplace_back(work, true);
    } catch (const std::system_error&) {
      break;  // as many jobs as the system allows
    }
  }
  if (workers.empty()) work(false);

  ConsoleStreams& streams = console.streams();
  bool lineShown = false;
  auto eraseLine = [&] {
    if (lineShown) streams.err("\r\033[K");
    lineShown = false;
  };
  int converted = 0, failed = 0;
  size_t printed = 0, drawn = 0;
  std::unique_lock<std::mutex> lock(mutex);
  while (printed < count) {
    changed.wait(lock, [&] { return slots[printed].done || (settings.progressLine && finished != drawn); });
    // Groups are printed outside the lock so that jobs can go on meanwhile.
    std::vector<size_t> ready;
    for (size_t i = printed; i < count && slots[i].done; i++) ready.push_back(i);
    const size_t done = finished;
    lock.unlock();
    if (!ready.empty()) eraseLine();
    for (size_t i : ready) {
      slots[i].text->replay(streams);
      (slots[i].status.ok() ? converted : failed)++;
      slots[i] = Slot{nullptr, Status::OK(), true};
    }
    printed += ready.size();
    if (settings.progressLine && printed < count) {
      streams.err(sformat("\r\033[K%d/%d files", done, count));
      lineShown = true;
    }
    drawn = done;
    lock.lock();
  }
  lock.unlock();
  for (std::thread& w : workers) w.join();
  eraseLine();

  console.progress("batch: %d converted, %d failed\n", converted, failed);
  if (failed) return errorf("%d of %d files failed", failed, count);
  return Status::OK();
}

namespace {

// Files that would be written under one name, or over another file's
// input (which a job would then read half replaced), as an error.
Status sameOutputs(const std::vector<std::string>& files, const RunSettings& settings) {
  std::map<std::string, const std::string*> outputs;
  for (const std::string& file : files) {
    const std::string output = destinationFilename(file, settings.naming);
    auto [it, fresh] = outputs.emplace(output, &file);
    if (!fresh) return errorf("%q and %q would both be written to %q", *it->second, file, output);
  }
  FileSystem& fs = fileSystem();
  std::map<std::pair<uint64_t, uint64_t>, const std::string*> inputs;
  for (const std::string& file : files) {
    FileIdentity id;
    if (fs.identify(file, &id)) inputs.emplace(std::pair{id.device, id.inode}, &file);
  }
  if (inputs.empty()) return Status::OK();
  for (const auto& [output, source] : outputs) {
    for (std::string_view suffix : formatSuffixes(settings.format)) {
      const std::string name = output + std::string(suffix);
      FileIdentity id;
      if (!fs.identify(name, &id)) continue;
      auto it = inputs.find({id.device, id.inode});
      if (it != inputs.end() && it->second != source) {
        return errorf("output %q of %q is the same file as input %q", name, *source, *it->second);
      }
    }
  }
  return Status::OK();
}

}  // namespace

Status processBatch(const std::vector<std::string>& files, const RunSettings& settings, const BatchSettings& batch) {
  if (Status s = sameOutputs(files, settings); !s.ok()) return s;
  return runBatch(files, batch, [&](const std::string& file, const Console& console) {
    RunSettings own = settings;
    own.console = console;
    return processFiles({file}, own);
  });
}
