#include "flags.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "text_format.h"

namespace {

// The words an attached on/off value may be: 1, t, true in three spellings
// for on; 0, f, false likewise for off. Anything else is malformed.
bool parseBool(const std::string& text, bool* value) {
  static const char* const yes[] = {"1", "t", "T", "true", "TRUE", "True"};
  static const char* const no[] = {"0", "f", "F", "false", "FALSE", "False"};
  for (const char* word : yes) {
    if (text == word) {
      *value = true;
      return true;
    }
  }
  for (const char* word : no) {
    if (text == word) {
      *value = false;
      return true;
    }
  }
  return false;
}

// Edits between two names: insertions, deletions, substitutions and swaps
// of neighbours (the usual slip of the keyboard).
size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); i++) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); j++) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    for (size_t j = 1; j <= b.size(); j++) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string FlagSet::closestName(const std::string& name) const {
  // Close: one edit for names of up to 5 letters, two for longer ones; and
  // only one flag that near, else there is nothing to suggest.
  const size_t allowed = name.size() <= 5 ? 1 : 2;
  std::string best;
  size_t bestDistance = allowed + 1;
  bool tie = false;
  for (const auto& [candidate, flag] : flags_) {
    const size_t d = editDistance(name, candidate);
    if (d < bestDistance) {
      best = candidate;
      bestDistance = d;
      tie = false;
    } else if (d == bestDistance) {
      tie = true;
    }
  }
  return bestDistance <= allowed && !tie ? best : "";
}

FlagSet::FlagSet(std::string programName, ConsoleStreams& streams)
    : programName_(std::move(programName)), streams_(&streams) {}

void FlagSet::define(const std::string& name, Flag flag) {
  if (!flags_.emplace(name, std::move(flag)).second) {
    // Registering a name twice is a programming error, caught on the first run.
    streams_->err(sformat("flag redefined: %s\n", name));
    std::abort();
  }
}

void FlagSet::boolVar(bool* target, const std::string& name, const std::string& usage) {
  *target = false;
  define(name, Flag{usage, target, nullptr});
}

void FlagSet::stringVar(std::string* target, const std::string& name, const std::string& usage) {
  target->clear();
  define(name, Flag{usage, nullptr, target});
}

Status FlagSet::parse(const std::vector<std::string>& arguments) {
  args_ = arguments;
  Status error;
  while (parseOne(&error)) {
  }
  return error;
}

bool FlagSet::parseOne(Status* error) {
  if (args_.empty()) return false;
  const std::string arg = args_.front();
  if (arg.size() < 2 || arg[0] != '-') return false;
  size_t dashes = 1;
  if (arg[1] == '-') {
    dashes = 2;
    if (arg.size() == 2) {  // "--" ends the flags and is dropped
      args_.erase(args_.begin());
      return false;
    }
  }
  std::string name = arg.substr(dashes);
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    *error = fail(sformat("bad flag syntax: %s", arg));
    return false;
  }
  args_.erase(args_.begin());

  bool hasValue = false;
  std::string value;
  // The name cannot be empty, so an '=' is searched from its second character.
  if (size_t eq = name.find('=', 1); eq != std::string::npos) {
    value = name.substr(eq + 1);
    name.resize(eq);
    hasValue = true;
  }

  auto it = flags_.find(name);
  if (it == flags_.end()) {
    *error = fail(sformat("flag provided but not defined: -%s", name));
    if (const std::string close = closestName(name); !close.empty()) {
      streams_->err(sformat("did you mean -%s?\n", close));
    }
    return false;
  }
  const Flag& flag = it->second;
  if (flag.boolTarget) {
    bool on = true;
    if (hasValue && !parseBool(value, &on)) {
      *error = fail(sformat("invalid boolean value %q for -%s: parse error", value, name));
      return false;
    }
    *flag.boolTarget = on;
    return true;
  }
  if (!hasValue) {
    if (args_.empty()) {
      *error = fail(sformat("flag needs an argument: -%s", name));
      return false;
    }
    value = args_.front();
    args_.erase(args_.begin());
  }
  *flag.stringTarget = value;
  return true;
}

Status FlagSet::fail(std::string complaint) const {
  streams_->err(complaint + "\n");
  usage();
  return Status::Error(std::move(complaint));
}

void FlagSet::usage() const {
  streams_->err(sformat("Usage of %s:\n", programName_));
  printDefaults();
}

void FlagSet::printDefaults() const {
  std::string listing;
  for (const auto& [name, flag] : flags_) {
    std::string line = "  -" + name;
    if (flag.stringTarget) line += " string";
    // One-letter on/off flags keep their usage on the same line; the four
    // spaces before the tab align the others for 4- and 8-column tab stops.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    for (char c : flag.usage) line += c == '\n' ? std::string("\n    \t") : std::string(1, c);
    listing += line + "\n";
  }
  streams_->err(listing);
}
