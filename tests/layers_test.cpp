// The sources keep their stages one way: entry -> run -> loading ->
// analysis -> conversion -> records -> files, with shared value types below
// all of them. A file may include its own stage, a lower one and the shared
// types; an include back up, or a cycle, is a fault of the layout. Cycles
// are looked for between modules, a header and its source taken as one (a
// source that includes what includes its header closes one as surely as a
// header does). Every source must be placed in one stage here, so a new
// file is placed on purpose.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Lower numbers sit higher: a file may include its own stage or any larger
// number. The sourceImage record is written by loading and analysis and read
// by conversion, so it and the one header it needs of theirs (the analysis
// and conversion settings, the palette type) sit below the steps that use it.
// clang-format off
const std::map<std::string, int> stageOf = {
    {"entry", 0}, {"doc", 0}, {"flags", 0}, {"options", 0}, {"main", 0}, {"stream_options", 0},
    {"run", 1}, {"batch", 1}, {"animation", 2},
    {"image", 3}, {"decode", 3}, {"png_fast", 3}, {"png_rows", 3}, {"zlib_rules", 3}, {"size_guard", 3}, {"gif_frames", 3}, {"frame_source", 3},
    {"analyze.cpp", 4}, {"palettes.cpp", 4},
    {"convert.cpp", 5}, {"area_rows", 5}, {"check", 5}, {"preview", 5}, {"mode_change", 5}, {"clash_lines", 5},
    {"source_image", 6}, {"picture_settings", 6}, {"analyze.h", 6}, {"convert.h", 6}, {"palettes.h", 6},
    // The forms with a colour per cell or sprite: the mode detection and the
    // converters share the choice of colours and the encoders.
    {"color_convert.cpp", 5}, {"color_convert.h", 6}, {"color_choice", 6}, {"char_colors", 6}, {"ecm_cells", 6},
    {"ecm_convert.cpp", 5}, {"ecm_convert.h", 6}, {"sprite_colors", 6},
    {"level", 6}, {"level_convert.cpp", 5}, {"level_convert.h", 6},
    {"records", 7}, {"displayers", 7}, {"render", 7}, {"formats", 7}, {"player", 7}, {"sources", 7},
    {"files", 8}, {"output_file", 8}, {"output_name", 8}, {"signals", 8}, {"spool", 8},
    // The platform's own files below the files interface.
    {"system", 8}, {"files_shared", 8}, {"windows_names", 8}, {"main_windows", 0},
    {"files_posix", 8}, {"signals_posix", 8}, {"system_posix", 8},
    {"files_windows", 8}, {"signals_windows", 8}, {"system_windows", 8},
    // Shared value types and helpers every stage may use.
    {"status", 9}, {"types", 9}, {"text_format", 9}, {"small_map", 9}, {"console", 9}, {"cells", 9}, {"bitpair_list", 9},
    {"byte_sink", 9}, {"utf16", 9}, {"raster", 9}, {"color_lanes", 9}, {"color_table", 9}, {"modes", 9}, {"message_texts", 9},
    {"color_ids", 9},
};
// clang-format on

// The stage of a file: by its whole name first, else by its stem.
std::map<std::string, int>::const_iterator stageOfFile(const std::string& filename) {
  auto it = stageOf.find(filename);
  return it != stageOf.end() ? it : stageOf.find(fs::path(filename).stem().string());
}

std::string stem(const fs::path& p) { return p.stem().string(); }

// The project headers a file includes, by stem.
std::vector<std::string> includesOf(const fs::path& file) {
  static const std::regex include(R"(^\s*#\s*include\s+"([^"]+)\.h")");
  std::vector<std::string> found;
  std::ifstream in(file);
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, include)) found.push_back(m[1]);
  }
  return found;
}

}  // namespace

TEST(Layers, NoIncludeGoesBackUpAndNoModuleCycle) {
  const fs::path src = fs::path(PIXFOLD_SOURCE_DIR) / "src";
  std::map<std::string, std::set<std::string>> moduleGraph;
  for (const auto& entry : fs::directory_iterator(src)) {
    const fs::path& file = entry.path();
    if (file.extension() != ".h" && file.extension() != ".cpp") continue;
    const std::string name = stem(file);
    auto stage = stageOfFile(file.filename().string());
    ASSERT_NE(stage, stageOf.end()) << file.filename() << " belongs to no stage: place it in stageOf";
    for (const std::string& included : includesOf(file)) {
      auto other = stageOfFile(included + ".h");
      ASSERT_NE(other, stageOf.end()) << file.filename() << " includes " << included << ".h of no stage";
      EXPECT_GE(other->second, stage->second) << file.filename() << " includes " << included << ".h, a stage above it";
      if (included != name) moduleGraph[name].insert(included);
    }
  }

  // Depth-first search over the modules; a module met again on the path
  // closes a cycle.
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::string> path;
  std::function<void(const std::string&)> visit = [&](const std::string& h) {
    state[h] = 1;
    path.push_back(h);
    for (const std::string& next : moduleGraph[h]) {
      if (state[next] == 1) {
        std::string cycle;
        for (const std::string& p : path) cycle += p + " -> ";
        ADD_FAILURE() << "module cycle: " << cycle << next;
      } else if (state[next] == 0) {
        visit(next);
      }
    }
    path.pop_back();
    state[h] = 2;
  };
  for (const auto& [module, includes] : moduleGraph) {
    if (state[module] == 0) visit(module);
  }
}
