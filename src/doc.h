/// The usage line and the help screen.
///
/// Both go to standard output whatever -quiet says; the help screen's
/// options listing comes from the flag parser, on standard error.
#pragma once

class Console;
class FlagSet;

/// The version printed in the banner and the help heading.
inline constexpr const char* pixfoldVersion = "0.8";

/// Writes "pixfold 0.8" and a line naming the kind of build (a release or
/// not), whatever -quiet says.
void printVersion(const Console& console);

/// Writes the one-line usage summary.
void printUsage(const Console& console);

/// Writes the help screen, with the options listing of flags in its
/// "Options" section. The caller ends the process with status 0.
void printHelp(const FlagSet& flags, const Console& console);
