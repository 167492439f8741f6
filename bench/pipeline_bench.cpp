// In-process figures per input picture: the decoder alone (file bytes into
// our Raster) beside analysis + conversion + encoding (that Raster into .prg
// bytes in memory), with their ratio and the heap allocations of the second.
//
// Both halves run in the same loop, one after the other on every
// iteration, so a busy or throttled machine slows both alike and the
// ratio stays meaningful where the absolute times wander.
// Usage: pixfold_bench --inputs=DIR [Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "decode.h"
#include "files.h"
#include "inputs.h"
#include "memory_sink.h"
#include "mode_change.h"
#include "records.h"
#include "source_image.h"

// Every heap allocation of the process is counted, so the figures show
// whether a conversion allocates per cell, per pixel or hardly at all.
namespace {
size_t allocations = 0;
}

void* operator new(size_t size) {
  allocations++;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;

// Converts as the run does (the inputs are valid pictures of their mode,
// so no fallback arises) and writes the record into sink.
Status convertAndEncode(sourceImage& img, ByteSink& sink) {
  std::unique_ptr<PrgWriter> record;
  ModeChange change;
  if (Status s = convertWithFallback(img, {}, /*forced=*/false, &record, &change); !s.ok()) return s;
  int64_t written = 0;
  return record->WriteTo(sink, Displayer{}, &written);
}

// One decoded picture through the rest of the pipeline, as the run does it.
// The pixels are lent to the record and handed back, so that freeing the
// decoder's buffer counts towards neither figure.
Status analyzeConvertEncode(const PictureInput& input, Raster& raster, MemorySink& sink) {
  sourceImage img;
  img.sourceFilename = input.file;
  img.image = std::move(raster);
  Status s = img.setPreferredBitpairColors(BitpairPreferences());
  if (s.ok()) s = img.checkBounds();
  if (s.ok()) s = img.analyze();
  if (s.ok() && img.graphicsType != input.mode) {
    s = Status::Error("detected as " + String(img.graphicsType) + ", drawn as " + String(input.mode));
  }
  if (s.ok()) s = convertAndEncode(img, sink);
  raster = std::move(img.image);
  return s;
}

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void pictureBenchmark(benchmark::State& state, const PictureInput& input, const std::string& data) {
  Clock::duration decoding{}, converting{}, libpngDecoding{};
  size_t convertAllocations = 0;
  for (auto _ : state) {
    // libpng alone on the same file, for the speed of the fast PNG reader.
    {
      const Clock::time_point start = Clock::now();
      Raster reference;
      benchmark::DoNotOptimize(decodePngWithLibpng(data, &reference).ok());
      libpngDecoding += Clock::now() - start;
    }
    const Clock::time_point start = Clock::now();
    Raster raster;
    Status s = decodeImage(data, &raster);
    const Clock::time_point decoded = Clock::now();
    const size_t before = allocations;
    MemorySink sink;
    if (s.ok()) s = analyzeConvertEncode(input, raster, sink);
    benchmark::DoNotOptimize(sink.bytes.data());
    const Clock::time_point converted = Clock::now();
    convertAllocations += allocations - before;
    if (!s.ok()) {
      state.SkipWithError((input.file + ": " + s.message()).c_str());
      break;
    }
    decoding += decoded - start;
    converting += converted - decoded;
  }
  const auto perIteration = benchmark::Counter::kAvgIterations;
  state.counters["decode_us"] = benchmark::Counter(microseconds(decoding), perIteration);
  state.counters["convert_us"] = benchmark::Counter(microseconds(converting), perIteration);
  state.counters["ratio"] = microseconds(converting) / microseconds(decoding);
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(convertAllocations), perIteration);
  state.counters["libpng_us"] = benchmark::Counter(microseconds(libpngDecoding), perIteration);
}

// The console table as usual, and the medians over the repetitions kept
// for the summary.
class FigureReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that piped figures stay plain text.
  FigureReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      auto& figure = medians[run.run_name.function_name];
      for (const auto& [name, counter] : run.counters) figure[name] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::map<std::string, std::map<std::string, double>> medians;
};

}  // namespace

int main(int argc, char** argv) {
  // Repetitions by default, for medians; flags given later win.
  std::vector<char*> args(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=15";
  char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {repetitions, aggregatesOnly});
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  std::string dir;
  for (int i = 1; i < argc; i++) {
    std::string_view arg = argv[i];
    if (arg.substr(0, 9) == "--inputs=") dir = arg.substr(9);
  }
  if (dir.empty()) {
    std::fprintf(stderr, "usage: %s --inputs=DIR [benchmark flags]\n", argv[0]);
    return 2;
  }

  std::map<std::string, std::string> files;
  const std::unique_ptr<FileSystem> fs = newRealFileSystem();
  for (const PictureInput& input : pictureInputs()) {
    std::string& data = files[input.name];
    if (Status s = fs->readFile(dir + "/" + input.file, &data); !s.ok()) {
      std::fprintf(stderr, "%s/%s: %s\n", dir.c_str(), input.file.c_str(), s.message().c_str());
      return 1;
    }
    benchmark::RegisterBenchmark(input.name.c_str(), pictureBenchmark, input, data)->Unit(benchmark::kMicrosecond);
  }

  FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nmedians of the repetitions, per picture:\n");
  std::printf("%-10s %10s %11s %12s %8s %10s %11s\n", "input", "decode us", "convert us", "convert/dec", "allocs",
              "libpng us", "decode/png");
  for (const PictureInput& input : pictureInputs()) {
    auto it = reporter.medians.find(input.name);
    if (it == reporter.medians.end()) continue;
    auto& f = it->second;
    std::printf("%-10s %10.1f %11.1f %12.2f %8.0f %10.1f %11.2f\n", input.name.c_str(), f["decode_us"], f["convert_us"],
                f["ratio"], f["allocs"], f["libpng_us"], f["decode_us"] / f["libpng_us"]);
  }
  return 0;
}
