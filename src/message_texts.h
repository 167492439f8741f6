/// Message texts that name functions: output, not identifiers.
///
/// Users, scripts and the README (whose console blocks the tests run) read
/// these prefixes as they are, though most of the functions they name have
/// other names now or never existed under them. They are kept here, apart
/// from the code, so that renaming a function leaves them alone and nobody
/// takes them for function names. Change one only together with the README
/// and the manual page.
#pragma once

namespace text {

// The run and the batch (entry.cpp, run.cpp, batch.cpp).
inline constexpr char processFilesFailed[] = "processFiles failed: %v";
inline constexpr char newSourceImagesFailed[] = "newSourceImages failed: %v";
inline constexpr char handleAnimationFailed[] = "handleAnimation failed: %v";

// Loading (image.cpp, frame_source.cpp).
inline constexpr char newSourceImageFailed[] = "newSourceImage %q failed: %v";
inline constexpr char setPreferencesFailed[] = "setPreferredBitpairColors failed: %v";
inline constexpr char setPreferencesOfFailed[] = "setPreferredBitpairColors %q failed: %v";
inline constexpr char parseBitpairColorsFailed[] = "parseBitPairColors %q failed: %v";
inline constexpr char checkBoundsFailed[] = "img.checkBounds failed %q: %v";

// Analysis (analyze.cpp).
inline constexpr char makeCharColorsFailed[] = "img.makeCharColors failed: %v";
inline constexpr char findBackgroundFailed[] = "findBackgroundColor failed: %v";
inline constexpr char findBackgroundOfFailed[] = "findBackgroundColor %q failed: %v";

// Conversion (convert.cpp): the converters' names, as in "convertToKoala
// %q failed: %v" (converterName), and the fallback.
inline constexpr char converterFailed[] = "%s %q failed: %v";
inline constexpr char frameConverterFailed[] = "%s failed: %v";
inline constexpr char fallingBack[] = "falling back to %s because %s %q failed: %v\n";
inline constexpr char multiColorIndexesFailed[] = "multiColorIndexes failed: %v";
inline constexpr char convertToHires[] = "convertToHires";
inline constexpr char convertToKoala[] = "convertToKoala";
inline constexpr char convertToSingleColorCharset[] = "convertToSingleColorCharset";
inline constexpr char convertToMultiColorCharset[] = "convertToMultiColorCharset";
inline constexpr char convertToSingleColorSprites[] = "convertToSingleColorSprites";
inline constexpr char convertToMultiColorSprites[] = "convertToMultiColorSprites";
inline constexpr char convertToCharsetWithColors[] = "convertToCharsetWithColors";
inline constexpr char convertToSpritesWithColors[] = "convertToSpritesWithColors";
inline constexpr char convertToExtendedColorCharset[] = "convertToExtendedColorCharset";
inline constexpr char convertToLevel[] = "convertToLevel";

// Writing (run.cpp, animation.cpp): the writeFailed texts of writeOutputFile.
inline constexpr char writeToFailed[] = "WriteTo %q failed: %v";
inline constexpr char writeDataFailed[] = "writeData %q failed: %v";
inline constexpr char writePrgFileFailed[] = "writePrgFile failed: %v";
inline constexpr char processKoalaAnimationFailed[] =
    "processKoalaAnimation failed: insufficient number of images %d < 2";

}  // namespace text
