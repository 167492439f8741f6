/// FlagSet: a command-line flag parser of single-dash long flags.
///
///   FlagSet flags(argv[0]);
///   flags.boolVar(&options.quiet, "q", "quiet");
///   flags.stringVar(&options.out, "o", "out");
///   if (!flags.parse(arguments).ok()) return 2;
///   run(flags.args());
///
/// Syntax: "-name" or "--name", a value attached as "-name=value"; an on/off
/// flag is switched on by its bare name and never takes the next argument,
/// a text flag takes the attached value or else the whole next argument.
/// The first argument that is not a flag (a lone "-" included) ends the
/// flags; "--" ends them and is dropped. The last occurrence of a flag wins.
///
/// A malformed command line gets one complaint line, "Usage of <program>:"
/// and the options listing, all on standard error, and parse returns the
/// complaint as its error. Nothing is ever written to standard output.
/// A flag not defined that is one slip away from exactly one defined flag
/// gets a "did you mean -name?" line after the listing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "console.h"
#include "status.h"

class FlagSet {
 public:
  /// programName is printed in the "Usage of" line, as invoked.
  /// Complaints and listings go to the error stream of `streams`.
  explicit FlagSet(std::string programName, ConsoleStreams& streams = processStreams());

  /// Registers an on/off flag; *target is reset to off. A name may be
  /// registered only once.
  void boolVar(bool* target, const std::string& name, const std::string& usage);
  /// Registers a text flag; *target is reset to empty.
  void stringVar(std::string* target, const std::string& name, const std::string& usage);

  /// Parses the arguments that follow the program path and sets the targets.
  Status parse(const std::vector<std::string>& arguments);

  /// The arguments left after the flags, in order (valid after parse).
  const std::vector<std::string>& args() const { return args_; }

  /// Writes the options listing, sorted by name, to standard error.
  void printDefaults() const;

  /// Writes "Usage of <program>:" and the listing to standard error.
  void usage() const;

 private:
  struct Flag {
    std::string usage;
    bool* boolTarget = nullptr;
    std::string* stringTarget = nullptr;
  };

  void define(const std::string& name, Flag flag);
  /// Parses the flag at args_[0]; false when flags end here.
  bool parseOne(Status* error);
  Status fail(std::string complaint) const;
  /// The one registered name a single slip away from name, or "".
  std::string closestName(const std::string& name) const;

  std::string programName_;
  ConsoleStreams* streams_;
  std::map<std::string, Flag> flags_;  // sorted by name, as the listing wants
  std::vector<std::string> args_;
};
