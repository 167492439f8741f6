/*
 * Checks the batch runner, which works on several files at once but prints as if they had been
 * done one after another. The jobs here are small lambdas that sleep, wait for each other or fail,
 * in order to force a certain overlap or finishing order. The text they print is held back per
 * file and compared as one transcript of both streams, in argument order and with the summary line
 * last. Counters shared between jobs are atomic or guarded by a mutex, because jobs run on several
 * threads.
 */
#include "batch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>

#include "console_capture.h"

namespace {

// Both streams in one transcript, each piece tagged with its stream, so
// that the order between standard output and logger lines shows.
class Transcript : public ConsoleStreams {
 public:
  // Both streams go through add and its one lock, so their pieces keep the order in which they
  // arrived.
  void out(std::string_view text) override { add("out", text); }
  void err(std::string_view text) override { add("err", text); }
  std::string text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  void add(const char* stream, std::string_view text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A logger stamp has the form YYYY/MM/DD HH:MM:SS and a space, 20 bytes in all. The slash at
    // index 4 and the colon at index 13 tell it from ordinary text.
    std::string line(text);
    // The logger's date and time are not compared.
    if (line.size() > 20 && line[4] == '/' && line[13] == ':') line.erase(0, 20);
    text_ += std::string(stream) + ":" + line;
  }
  // Mutable because text() is const but still has to lock.
  mutable std::mutex mutex_;
  std::string text_;
};

// Gives f0, f1 and so on. The job that reads its index from the single character file[1] relies on
// there being at most ten files.
std::vector<std::string> names(int count) {
  std::vector<std::string> files;
  for (int i = 0; i < count; i++) files.push_back("f" + std::to_string(i));
  return files;
}

TEST(BatchRun, GroupsComeInArgumentOrderWhateverFinishesFirst) {
  const std::vector<std::string> files = names(6);
  Transcript transcript;
  // Each file takes longer than the one after it, so they finish in reverse.
  auto job = [&](const std::string& file, const Console& console) {
    const int index = file[1] - '0';
    // f0 sleeps 30 ms and f5 only 5 ms. With six jobs allowed at once, the last file tends to
    // finish first.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * (6 - index)));
    console.progress("%s: one\n", file);
    // No newline here: the logger adds its own, while progress prints its text as it stands.
    console.logf("%s: logged", file);
    console.progress("%s: two\n", file);
    return Status::OK();
  };
  Status s = runBatch(files, BatchSettings{6, false, Console(false, false, &transcript)}, job);
  EXPECT_TRUE(s.ok()) << s.message();
  std::string expected;
  // Within a group the order across the two streams has to survive as well: out, err, out.
  for (const std::string& f : files) expected += "out:" + f + ": one\nerr:" + f + ": logged\nout:" + f + ": two\n";
  EXPECT_EQ(transcript.text(), expected + "out:batch: 6 converted, 0 failed\n");
}

TEST(BatchRun, FailuresAreLoggedInTheirGroupAndTheOthersGoOn) {
  Transcript transcript;
  auto job = [&](const std::string& file, const Console& console) -> Status {
    if (file == "f1") return Status::Error("broken");
    // An exception thrown by a job must not end the batch; it becomes a failure of that file with
    // the text "out of memory".
    if (file == "f3") throw std::bad_alloc();
    console.progress("%s done\n", file);
    return Status::OK();
  };
  Status s = runBatch(names(5), BatchSettings{2, false, Console(false, false, &transcript)}, job);
  // The returned status only counts the failures; the reason for each is logged in the place of
  // its file.
  EXPECT_EQ(s.message(), "2 of 5 files failed");
  EXPECT_EQ(transcript.text(),
            "out:f0 done\n"
            "err:file \"f1\" failed: broken\n"
            "out:f2 done\n"
            "err:file \"f3\" failed: out of memory\n"
            "out:f4 done\n"
            "out:batch: 3 converted, 2 failed\n");
}

// A file that runs out of memory while others hold theirs is tried again
// alone once they are done; one that fails alone too fails.
TEST(BatchRun, OutOfMemoryBesideOthersIsTriedAgainAlone) {
  Transcript transcript;
  std::atomic<int> running{0};
  std::atomic<int> tries{0};
  std::mutex seenMutex;
  std::vector<int> runningOnRetry;
  auto job = [&](const std::string& file, const Console& console) -> Status {
    // Counts this job too, so a value of 1 means that it runs alone.
    const int now = ++running;
    Status s = Status::OK();
    if (file == "f1" || file == "f4") {
      // The counter is shared by f1 and f4. Tries 0 and 1 are the first try of each and fail;
      // tries 2 and 3 are the retries, which therefore have to come after both first tries.
      if (tries++ < 2) {
        // The first try meets the others: wait until one is in work too.
        for (int wait = 0; wait < 2000 && running < 2; wait++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Here the shortage is reported as a returned status ending in "out of memory", not as a
        // thrown exception.
        s = Status::Error("decode \"" + file + "\" failed: out of memory");
      } else {
        std::lock_guard<std::mutex> lock(seenMutex);
        runningOnRetry.push_back(now);
        // f4 fails on its retry as well and must then be reported, while f1 succeeds.
        if (file == "f4") s = Status::Error("decode \"f4\" failed: out of memory");
      }
    } else {
      // Keeps the other files in work for a while, so that the failing ones have company.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (s.ok()) console.progress("%s done\n", file);
    --running;
    return s;
  };
  Status s = runBatch(names(6), BatchSettings{3, false, Console(false, false, &transcript)}, job);
  EXPECT_EQ(s.message(), "1 of 6 files failed");
  // The failed first tries leave no trace, and f1 and f4 still appear in argument order although
  // they finished late.
  EXPECT_EQ(transcript.text(),
            "out:f0 done\n"
            "out:f1 done\n"
            "out:f2 done\n"
            "out:f3 done\n"
            "err:file \"f4\" failed: decode \"f4\" failed: out of memory\n"
            "out:f5 done\n"
            "out:batch: 5 converted, 1 failed\n");
  EXPECT_EQ(runningOnRetry, (std::vector<int>{1, 1})) << "each retry runs alone";
}

// Files that say much while the first is slow: their text waits on disk
// beyond what each may keep in memory, and comes back whole, in order.
TEST(BatchRun, LongTextWaitsWholeAndInOrder) {
  Transcript transcript;
  std::atomic<int> done{0};
  auto job = [&](const std::string& file, const Console& console) {
    if (file == "f0") {
      // Holds back the first group until the seven others are done, so all their text has to wait.
      // The limit on the loop keeps the test from hanging if they never finish.
      for (int wait = 0; wait < 500 && done < 7; wait++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // 100 lines of 1,000 bytes, on the two streams by turns.
    for (int line = 0; line < 100; line++) {
      const std::string text = file + ":" + std::to_string(line) + ":" + std::string(990, 'x') + "\n";
      // Even lines go to the logger without their newline, because it adds one; odd lines go to
      // standard output with it.
      line % 2 == 0 ? console.logf("%s", text.substr(0, text.size() - 1)) : console.progress("%s", text);
    }
    done++;
    return Status::OK();
  };
  ConsoleCapture capture;
  Status s = runBatch(names(8), BatchSettings{8, false, Console(false, false, &transcript)}, job);
  EXPECT_TRUE(s.ok()) << s.message();
  std::string expected;
  for (const std::string& file : names(8)) {
    for (int line = 0; line < 100; line++) {
      expected += std::string(line % 2 == 0 ? "err:" : "out:") + file + ":" + std::to_string(line) + ":" +
                  std::string(990, 'x') + "\n";
    }
  }
  EXPECT_EQ(transcript.text(), expected + "out:batch: 8 converted, 0 failed\n");
}

TEST(BatchRun, NeverMoreJobsAtOnceThanAsked) {
  std::atomic<int> running{0}, most{0};
  auto job = [&](const std::string&, const Console&) {
    const int now = ++running;
    // Raises most to now if now is larger. A failed exchange loads the current value into seen, so
    // the loop tries again or stops once another job has stored as much or more.
    for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --running;
    return Status::OK();
  };
  ConsoleCapture capture;
  EXPECT_TRUE(runBatch(names(40), BatchSettings{3, false, capture.console()}, job).ok());
  // The upper limit is the rule under test. The lower one asks for two and not three, since the
  // scheduler need not let three overlap.
  EXPECT_LE(most.load(), 3);
  EXPECT_GE(most.load(), 2) << "the jobs should overlap";
}

TEST(BatchRun, ProgressLineIsErasedBeforeEveryGroupAndAtTheEnd) {
  Transcript transcript;
  // The first file ends well after the others, so counts are drawn meanwhile.
  std::atomic<int> othersDone{0};
  // f0 waits without a time limit for the three others, so this batch needs at least two jobs at
  // once to finish.
  auto job = [&](const std::string& file, const Console& console) {
    if (file == "f0") {
      while (othersDone < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // The others raise the counter before their jobs return, so this leaves time for the count
      // 3/4 to be drawn.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    console.progress("%s\n", file);
    if (file != "f0") othersDone++;
    return Status::OK();
  };
  ASSERT_TRUE(runBatch(names(4), BatchSettings{4, true, Console(false, false, &transcript)}, job).ok());
  const std::string text = transcript.text();
  // The carriage return and the escape sequence clear the line, so each count replaces the one
  // before it.
  EXPECT_NE(text.find("err:\r\033[K3/4 files"), std::string::npos) << "three done while the first still runs\n" << text;
  // A drawn count is always erased (the next piece is on standard error)
  // before a group or the last line is printed.
  for (size_t at = text.find(" files"); at != std::string::npos; at = text.find(" files", at + 1)) {
    // Skips the six characters of " files"; the next eight are the tag "err:" and the four bytes
    // that erase the line.
    EXPECT_EQ(text.substr(at + 6, 8), "err:\r\033[K") << text;
  }
  const std::string last = "out:batch: 4 converted, 0 failed\n";
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

// Both the progress text of the jobs and the summary are dropped, but the reasons for failures
// still reach standard error.
TEST(BatchRun, QuietDropsTheLastLineButNotTheLogger) {
  ConsoleCapture capture;
  auto job = [](const std::string&, const Console& console) {
    console.progress("progress\n");
    return Status::Error("no");
  };
  Status s = runBatch(names(2), BatchSettings{2, false, capture.console(/*quiet=*/true)}, job);
  EXPECT_EQ(s.message(), "2 of 2 files failed");
  EXPECT_EQ(capture.out(), "");
  EXPECT_EQ(capture.errWithoutDates(), "file \"f0\" failed: no\nfile \"f1\" failed: no\n");
}

TEST(BatchRun, SurveyLooksAtEveryFileBeforeAnyJobAndCanStopTheRun) {
  for (const bool approve : {true, false}) {
    SCOPED_TRACE(approve ? "approved" : "refused");
    // Sized once at the start, because atomics cannot be moved and the vector could not grow
    // later.
    std::vector<std::atomic<int>> looks(30);
    std::atomic<int> jobs{0}, jobsBeforeAllLooked{0}, looked{0};
    BatchSurvey survey;
    survey.look = [&](size_t i) {
      looks[i]++;
      looked++;
    };
    // Runs when all the looks are done. An error from here becomes the result of the whole batch.
    survey.approve = [&]() -> Status {
      EXPECT_EQ(looked.load(), 30);
      return approve ? Status::OK() : Status::Error("refused");
    };
    auto job = [&](const std::string&, const Console&) {
      // Counts jobs that start too early; checked after the run, it must still be zero.
      if (looked < 30) jobsBeforeAllLooked++;
      jobs++;
      return Status::OK();
    };
    ConsoleCapture capture;
    Status s = runBatch(names(30), BatchSettings{4, false, capture.console()}, job, survey);
    // The total alone could hide one file seen twice and another missed, so each index is checked.
    for (auto& n : looks) EXPECT_EQ(n.load(), 1);
    EXPECT_EQ(jobsBeforeAllLooked.load(), 0);
    if (approve) {
      EXPECT_TRUE(s.ok()) << s.message();
      EXPECT_EQ(jobs.load(), 30);
      EXPECT_EQ(capture.out(), "batch: 30 converted, 0 failed\n");
    } else {
      // After a refusal no job runs and not even the summary line is printed.
      EXPECT_EQ(s.message(), "refused");
      EXPECT_EQ(jobs.load(), 0);
      EXPECT_EQ(capture.out(), "");
    }
  }
}

}  // namespace
