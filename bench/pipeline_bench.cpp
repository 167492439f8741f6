// In-process figures per input picture: the decoder alone (file bytes into
// our Raster) beside analysis + conversion + encoding (the decoded Raster
// into .prg bytes in memory), measured side by side in one process, with
// their ratio and the heap allocations the second one makes.
// Usage: pixfold_bench --inputs=DIR [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <string_view>

#include "decode.h"
#include "files.h"
#include "inputs.h"
#include "options.h"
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

// Converts by the analysed mode and writes the record into sink. The inputs
// are valid pictures of their mode, so the run's charset fallbacks never arise.
template <typename Record>
Status encode(sourceImage& img, Status (sourceImage::*converter)(Record*), ByteSink& sink) {
  Record record;
  if (Status s = (img.*converter)(&record); !s.ok()) return s;
  int64_t written = 0;
  return record.WriteTo(sink, &written);
}

Status convertAndEncode(sourceImage& img, ByteSink& sink) {
  switch (img.graphicsType) {
    case koala: return encode(img, &sourceImage::convertToKoala, sink);
    case hires: return encode(img, &sourceImage::convertToHires, sink);
    case singleColorCharset: return encode(img, &sourceImage::convertToSingleColorCharset, sink);
    case multiColorCharset: return encode(img, &sourceImage::convertToMultiColorCharset, sink);
    case singleColorSprites: return encode(img, &sourceImage::convertToSingleColorSprites, sink);
    case multiColorSprites: return encode(img, &sourceImage::convertToMultiColorSprites, sink);
    default: return Status::Error("unsupported graphicsType");
  }
}

// One picture through the whole pipeline after decoding. The Raster is lent
// to the record and handed back, so no iteration copies pixels.
Status analyzeConvertEncode(const PictureInput& input, Raster& raster, MemorySink& sink) {
  sourceImage img;
  img.sourceFilename = input.file;
  img.image = std::move(raster);
  Status s = img.setPreferredBitpairColors(options.bitpairColors);
  if (s.ok()) s = img.checkBounds();
  if (s.ok()) s = img.analyze();
  if (s.ok() && img.graphicsType != input.mode) {
    s = Status::Error("detected as " + String(img.graphicsType) + ", drawn as " + String(input.mode));
  }
  if (s.ok()) s = convertAndEncode(img, sink);
  raster = std::move(img.image);
  return s;
}

void decodeBenchmark(benchmark::State& state, const std::string& data) {
  for (auto _ : state) {
    Raster raster;
    Status s = decodeImage(data, &raster);
    if (!s.ok()) {
      state.SkipWithError(s.message().c_str());
      break;
    }
    benchmark::DoNotOptimize(raster.pixels.data());
  }
}

void convertBenchmark(benchmark::State& state, const PictureInput& input, const std::string& data) {
  Raster raster;
  if (Status s = decodeImage(data, &raster); !s.ok()) {
    state.SkipWithError(s.message().c_str());
    return;
  }
  const size_t before = allocations;
  for (auto _ : state) {
    MemorySink sink;
    if (Status s = analyzeConvertEncode(input, raster, sink); !s.ok()) {
      state.SkipWithError((input.file + ": " + s.message()).c_str());
      break;
    }
    benchmark::DoNotOptimize(sink.bytes.data());
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations - before),
                                                benchmark::Counter::kAvgIterations);
  state.counters["pixels"] = raster.width() * raster.height();
}

// The console table as usual, and the medians kept for the ratio table.
class FigureReporter : public benchmark::ConsoleReporter {
 public:
  struct Figure {
    double microseconds = 0;
    double allocs = 0;
  };

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      Figure& f = figures[run.run_name.function_name];
      f.microseconds = run.GetAdjustedRealTime() * multiplier(run.time_unit);
      if (auto it = run.counters.find("allocs"); it != run.counters.end()) f.allocs = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::map<std::string, Figure> figures;

 private:
  static double multiplier(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond: return 1e-3;
      case benchmark::kMicrosecond: return 1;
      case benchmark::kMillisecond: return 1e3;
      default: return 1e6;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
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
  options = Options{};
  options.quiet = true;

  std::map<std::string, std::string> files;
  for (const PictureInput& input : pictureInputs()) {
    std::string& data = files[input.name];
    if (Status s = fileSystem().readFile(dir + "/" + input.file, &data); !s.ok()) {
      std::fprintf(stderr, "%s/%s: %s\n", dir.c_str(), input.file.c_str(), s.message().c_str());
      return 1;
    }
    // Decode and convert of one input run next to each other, so both see
    // the same machine state.
    benchmark::RegisterBenchmark(("decode/" + input.name).c_str(), decodeBenchmark, data)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(("convert/" + input.name).c_str(), convertBenchmark, input, data)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true);
  }

  FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n%-10s %12s %12s %8s %10s\n", "input", "decode us", "convert us", "ratio", "allocs");
  for (const PictureInput& input : pictureInputs()) {
    auto decode = reporter.figures.find("decode/" + input.name);
    auto convert = reporter.figures.find("convert/" + input.name);
    if (decode == reporter.figures.end() || convert == reporter.figures.end()) continue;
    std::printf("%-10s %12.1f %12.1f %8.2f %10.0f\n", input.name.c_str(), decode->second.microseconds,
                convert->second.microseconds, convert->second.microseconds / decode->second.microseconds,
                convert->second.allocs);
  }
  return 0;
}
