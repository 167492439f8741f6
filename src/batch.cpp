#include "batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "files.h"
#include "formats.h"
#include "signals.h"
#include "text_format.h"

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

Status runBatch(const std::vector<std::string>& files, const BatchSettings& settings, const BatchJob& job,
                const BatchSurvey& survey) {
  const Console& console = settings.console;
  const size_t count = files.size();
  std::vector<Slot> slots(count);
  std::mutex mutex;
  std::condition_variable changed;   // to the main thread: a file is done
  std::condition_variable approved;  // to the jobs: the survey's verdict
  std::atomic<size_t> nextLook{0}, next{0};
  size_t looked = 0;                 // under mutex
  enum class Verdict { pending, go, stop } verdict = survey.look ? Verdict::pending : Verdict::go;
  size_t finished = 0;    // under mutex
  size_t waitingFor = 0;  // under mutex: the file the main thread prints next

  auto look = [&] {
    size_t mine = 0;
    for (size_t i = nextLook++; i < count; i = nextLook++, mine++) survey.look(i);
    std::lock_guard<std::mutex> lock(mutex);
    looked += mine;
    if (looked == count) changed.notify_one();
  };
  auto work = [&](bool inThread) {
    if (inThread) leaveSignalsToMainThread();
    if (survey.look) {
      look();
      std::unique_lock<std::mutex> lock(mutex);
      approved.wait(lock, [&] { return verdict != Verdict::pending; });
      if (verdict == Verdict::stop) return;
    }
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
      // Waking the main thread for a file it cannot print yet costs a
      // system call per file and slows every job a little.
      if (i == waitingFor || settings.progressLine) changed.notify_one();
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
  if (survey.look) {
    if (workers.empty()) look();
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return looked == count; });
    lock.unlock();
    Status s = survey.approve ? survey.approve() : Status::OK();
    lock.lock();
    verdict = s.ok() ? Verdict::go : Verdict::stop;
    approved.notify_all();
    lock.unlock();
    if (!s.ok()) {
      for (std::thread& w : workers) w.join();
      return s;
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
    waitingFor = printed;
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

// What the survey learns of one file: its output name and which files on
// disk its input and its outputs are.
struct Surveyed {
  std::string output;
  std::optional<FileIdentity> input;
  std::vector<std::optional<FileIdentity>> outputs;  // one per format suffix
};

std::optional<FileIdentity> identity(FileSystem& fs, const std::string& path) {
  FileIdentity id;
  if (!fs.identify(path, &id)) return std::nullopt;
  return id;
}

// Files that would be written under one name, or over another file's
// input (which a job would then read half replaced), as an error.
Status sameOutputs(const std::vector<std::string>& files, const std::vector<Surveyed>& surveyed,
                   const std::vector<std::string_view>& suffixes) {
  std::map<std::string, size_t> outputs;
  for (size_t i = 0; i < files.size(); i++) {
    auto [it, fresh] = outputs.emplace(surveyed[i].output, i);
    if (!fresh) return errorf("%q and %q would both be written to %q", files[it->second], files[i], surveyed[i].output);
  }
  std::map<std::pair<uint64_t, uint64_t>, size_t> inputs;
  for (size_t i = 0; i < files.size(); i++) {
    if (const auto& id = surveyed[i].input) inputs.emplace(std::pair{id->device, id->inode}, i);
  }
  if (inputs.empty()) return Status::OK();
  for (const auto& [output, source] : outputs) {
    const std::vector<std::optional<FileIdentity>>& ids = surveyed[source].outputs;
    for (size_t k = 0; k < ids.size(); k++) {
      if (!ids[k]) continue;
      auto it = inputs.find({ids[k]->device, ids[k]->inode});
      if (it != inputs.end() && it->second != source) {
        return errorf("output %q of %q is the same file as input %q", output + std::string(suffixes[k]),
                      files[source], files[it->second]);
      }
    }
  }
  return Status::OK();
}

}  // namespace

Status processBatch(const std::vector<std::string>& files, const RunSettings& settings, const BatchSettings& batch) {
  const std::vector<std::string_view> suffixes = formatSuffixes(settings.format);
  std::vector<Surveyed> surveyed(files.size());
  BatchSurvey survey;
  survey.look = [&](size_t i) {
    FileSystem& fs = settings.files;
    Surveyed& s = surveyed[i];
    s.output = destinationFilename(files[i], settings.naming);
    s.input = identity(fs, files[i]);
    for (std::string_view suffix : suffixes) s.outputs.push_back(identity(fs, s.output + std::string(suffix)));
  };
  survey.approve = [&] {
    Status s = sameOutputs(files, surveyed, suffixes);
    std::vector<Surveyed>().swap(surveyed);  // the jobs' memory should not grow with the list
    return s;
  };
  return runBatch(files, batch, [&](const std::string& file, const Console& console) {
    RunSettings own = settings;
    own.console = console;
    return processFiles({file}, own);
  }, survey);
}
