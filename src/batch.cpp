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
#include "spool.h"
#include "animation.h"
#include "preview.h"
#include "signals.h"
#include "text_format.h"

namespace {

// Text of files waiting for their turn beyond what each may hold in memory:
// one spool for the run, so that a slow first file and thousands of
// talkative ones after it cost disk, not memory.
struct TextSpill {
  static constexpr size_t heldPerFile = size_t{64} << 10;
  std::mutex mutex;
  Spool spool;
};

// A job's console text, kept in the order written until its turn comes.
class BufferedStreams : public ConsoleStreams {
 public:
  explicit BufferedStreams(TextSpill& spill) : spill_(spill) {}
  void out(std::string_view text) override { add(false, text); }
  void err(std::string_view text) override { add(true, text); }

  void replay(ConsoleStreams& to) const {
    std::vector<uint8_t> block;
    for (const Piece& p : pieces_) {
      if (p.block < 0) {
        p.err ? to.err(p.text) : to.out(p.text);
        continue;
      }
      {
        std::lock_guard<std::mutex> lock(spill_.mutex);
        if (!spill_.spool.read(static_cast<size_t>(p.block), &block).ok()) continue;
      }
      const std::string_view text(reinterpret_cast<const char*>(block.data()), block.size());
      p.err ? to.err(text) : to.out(text);
    }
  }

 private:
  struct Piece {
    bool err;
    std::string text;
    int64_t block = -1;  // the text's block in the spill, once it went there
  };
  void add(bool err, std::string_view text) {
    if (!pieces_.empty() && pieces_.back().err == err && pieces_.back().block < 0) {
      pieces_.back().text.append(text);
    } else {
      pieces_.push_back({err, std::string(text)});
    }
    held_ += text.size();
    if (held_ > TextSpill::heldPerFile) spill();
  }
  // The pieces in memory go to the spill; one that cannot stays.
  void spill() {
    std::lock_guard<std::mutex> lock(spill_.mutex);
    held_ = 0;
    for (Piece& p : pieces_) {
      if (p.block >= 0) continue;
      const size_t number = spill_.spool.size();
      if (spill_.spool.append({reinterpret_cast<const uint8_t*>(p.text.data()), p.text.size()}).ok()) {
        p.block = static_cast<int64_t>(number);
        std::string().swap(p.text);
      } else {
        held_ += p.text.size();
      }
    }
  }
  TextSpill& spill_;
  std::vector<Piece> pieces_;
  size_t held_ = 0;  // bytes of text in memory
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
  TextSpill spill;
  std::mutex mutex;
  std::condition_variable changed;   // to the main thread: a file is done
  std::condition_variable approved;  // to the jobs: the survey's verdict
  std::atomic<size_t> nextLook{0}, next{0};
  size_t looked = 0;                 // under mutex
  enum class Verdict { pending, go, stop } verdict = survey.look ? Verdict::pending : Verdict::go;
  size_t finished = 0;    // under mutex
  size_t waitingFor = 0;  // under mutex: the file the main thread prints next
  size_t active = 0, started = 0;  // under mutex: files in work, and begun so far
  std::vector<size_t> retries;     // under mutex: files to try again alone
  std::condition_variable idle;    // to the jobs: a file is done, or waits for a retry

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
    // One file; false when it ran out of memory while other files were in
    // work, to be tried again alone.
    auto convert = [&](size_t i, bool counted) {
      size_t mine = 0;
      bool othersInWork = false;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (!counted) othersInWork = active++ > 0;
        mine = ++started;
      }
      Slot& slot = slots[i];
      auto text = std::make_unique<BufferedStreams>(spill);
      const Console own(console.quiet(), console.verbose(), text.get());
      Status s = runGuarded(job, files[i], own);
      std::lock_guard<std::mutex> lock(mutex);
      active--;
      othersInWork = othersInWork || started != mine || active > 0;
      if (!s.ok() && othersInWork && s.message().ends_with("out of memory")) {
        retries.push_back(i);
        idle.notify_all();
        return;
      }
      if (!s.ok()) own.logf("file %q failed: %v", files[i], s);
      slot.text = std::move(text);
      slot.status = std::move(s);
      slot.done = true;
      finished++;
      idle.notify_all();
      // Waking the main thread for a file it cannot print yet costs a
      // system call per file and slows every job a little.
      if (i == waitingFor || settings.progressLine) changed.notify_one();
    };
    for (size_t i = next++; i < count; i = next++) convert(i, false);
    // The files that ran out of memory beside others, each alone now that
    // the others are done; its first try's text is dropped.
    while (true) {
      std::unique_lock<std::mutex> lock(mutex);
      idle.wait(lock, [&] { return retries.empty() || active == 0; });
      if (retries.empty()) return;
      const size_t i = retries.back();
      retries.pop_back();
      active++;  // before the lock goes, so that no other file starts beside it
      lock.unlock();
      convert(i, true);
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

// The names a file of the batch may write, as far as they are known before
// it is read: its output (or the format's files), the previews and the
// player. A GIF may be an animation, so its name reserves those of an
// animation too; the frame files are claimed once the job knows them.
std::vector<std::string> reservedNames(const std::string& file, const std::string& output,
                                       const RunSettings& settings, const std::vector<std::string_view>& suffixes) {
  std::vector<std::string> names;
  for (std::string_view suffix : suffixes) names.push_back(output + std::string(suffix));
  std::string extension = file.size() >= 4 ? file.substr(file.size() - 4) : "";
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool maybeAnimation = extension == ".gif";
  if (settings.preview) {
    for (const char* kind : {"preview", "lost", "clashes"}) names.push_back(previewName(output, kind));
    if (maybeAnimation) names.push_back(previewName(output, "preview", ".gif"));
  }
  if (settings.play && maybeAnimation) names.push_back(playerFilename(output));
  return names;
}

}  // namespace

Status processBatch(const std::vector<std::string>& files, const RunSettings& settings, const BatchSettings& batch) {
  const std::vector<std::string_view> suffixes = formatSuffixes(settings.format);
  ClaimBook book(settings.files, files.size());
  BatchSurvey survey;
  survey.look = [&](size_t i) {
    const std::string output = destinationFilename(files[i], settings.naming);
    book.add(i, files[i], output, reservedNames(files[i], output, settings, suffixes));
  };
  survey.approve = [&] { return book.seal(); };
  return runBatch(files, batch, [&](const std::string& file, const Console& console) {
    RunSettings own = settings;
    own.console = console;
    // The job's file is files[i] itself, so its place tells its index.
    own.batchClaim = {&book, static_cast<size_t>(&file - files.data())};
    // Of a batch with -play, the animations get players; the still
    // pictures are converted as they are.
    own.playAnimationsOnly = true;
    return processFiles({file}, own);
  }, survey);
}
