# The release build (-DPIXFOLD_RELEASE=ON, or `cmake --preset release`):
# one pixfold binary linked fully statically (libpng, zlib, libdeflate,
# libjpeg-turbo, giflib, libstdc++, libgcc and glibc) with link-time
# optimisation, so that it starts on any x86-64 Linux without loading a
# library, and its Debian package (`cpack -G DEB` in the build directory).
#
# Included from the top CMakeLists.txt before the libraries are looked up:
# it points the standard find modules at the static archives. What needs the
# targets (static link, tests, package) runs once the top directory is read.

include_guard(GLOBAL)

# The find modules' own cache entries, set to the archives: FindPNG, FindJPEG,
# FindGIF and FindZLIB then build their imported targets on them unchanged.
# Named explicitly so that a missing archive is an error here and not a
# dynamic link later.
function(pixfold_static_library variable package)
  find_library(${variable} NAMES ${ARGN} NAMES_PER_DIR)
  if(NOT ${variable} OR NOT ${variable} MATCHES "\\.a$")
    message(FATAL_ERROR
      "PIXFOLD_RELEASE links statically but found none of ${ARGN} (Debian: ${package}). "
      "Set ${variable} to the archive.")
  endif()
endfunction()
pixfold_static_library(PNG_LIBRARY_RELEASE libpng-dev libpng16.a libpng.a)
pixfold_static_library(ZLIB_LIBRARY_RELEASE zlib1g-dev libz.a)
pixfold_static_library(JPEG_LIBRARY_RELEASE libjpeg62-turbo-dev libjpeg.a)
pixfold_static_library(GIF_LIBRARY libgif-dev libgif.a)
pixfold_static_library(LIBDEFLATE_LIBRARY libdeflate-dev libdeflate.a)

include(CheckIPOSupported)
check_ipo_supported(RESULT pixfold_ipo OUTPUT pixfold_ipo_error LANGUAGES CXX)
if(NOT pixfold_ipo)
  message(FATAL_ERROR "PIXFOLD_RELEASE needs link-time optimisation: ${pixfold_ipo_error}")
endif()
# For every target: the tests and benchmarks link the same LTO objects.
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)

set(PIXFOLD_REFERENCE_BINARY "" CACHE FILEPATH
  "A pixfold of the normal build; the test release_same_bytes compares the outputs of both")

function(pixfold_release_finish)
  # -static takes glibc too: pixfold uses none of the parts that would load
  # a library at run time (name services, iconv, locales, dlopen).
  # Unused sections of the archives are dropped: a smaller program maps
  # fewer pages at every start.
  target_link_options(pixfold PRIVATE -static -Wl,--gc-sections)
  # The optimiser's warnings come at the link; the program itself keeps
  # none (the tests' links keep GCC 12's false alarms in the string code
  # of libstdc++ as warnings).
  if(PIXFOLD_WERROR)
    target_link_options(pixfold PRIVATE -Werror)
  endif()

  if(PIXFOLD_TESTS)
    set(dir ${CMAKE_SOURCE_DIR}/tests/release)
    add_test(NAME release_static
      COMMAND ${dir}/static_test.sh $<TARGET_FILE:pixfold> ${CMAKE_SOURCE_DIR}/examples/koala.png)
    add_test(NAME release_same_bytes
      COMMAND ${dir}/same_bytes_test.sh $<TARGET_FILE:pixfold> "${PIXFOLD_REFERENCE_BINARY}"
              ${CMAKE_SOURCE_DIR}/examples)
    add_test(NAME package
      COMMAND ${dir}/package_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}/examples/koala.png)
    set_tests_properties(release_static release_same_bytes PROPERTIES
      LABELS release SKIP_RETURN_CODE 77)
    # Installs into the machine: runs alone (it holds a lock against other
    # builds' copies of it too).
    set_tests_properties(package PROPERTIES
      LABELS package SKIP_RETURN_CODE 77 RUN_SERIAL ON TIMEOUT 300)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL pixfold_release_finish)

# The package's copyright file, as Debian wants one in every package:
# pixfold's licence, and the libraries the static binary holds.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE pixfold_license)
file(WRITE ${CMAKE_BINARY_DIR}/copyright
"pixfold: converts pictures into Commodore 64 program files.

${pixfold_license}
The binary /usr/bin/pixfold is linked statically and so also holds parts of
these libraries, each under its own licence: libpng (the libpng licence),
zlib (the zlib licence), libjpeg-turbo (the IJG licence and BSD-3-Clause),
giflib (MIT), libstdc++ and libgcc (GPL-3 with the GCC Runtime Library
Exception, /usr/share/common-licenses/GPL-3) and the GNU C Library
(LGPL-2.1, /usr/share/common-licenses/LGPL-2.1).
")
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION share/doc/pixfold)

# The Debian package: the static binary and the manual page, which the
# pre-build script compresses as Debian keeps manual pages.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pixfold)
set(CPACK_PACKAGE_VENDOR "pixfold developers")
set(CPACK_PACKAGE_CONTACT "pixfold developers <pixfold@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts pictures into Commodore 64 program files")
# The summary is the Description's first line; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "pixfold converts PNG, GIF and JPEG pictures drawn within the Commodore 64's
rules into C64 .prg files: koala and hires bitmaps, single and multicolor
character sets, single and multicolor sprites and koala animations,
optionally with a small 6502 displayer in front so that the file runs on a
C64 or in an emulator.

The binary is linked statically and depends on no other package.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
# Static: no shared library to depend on, so no Depends field.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/release_compress_manual.cmake)
include(CPack)
