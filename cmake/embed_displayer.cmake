# Writes the assembled displayer INPUT as the C++ source OUTPUT, defining
# the span <NAME>Displayer that src/HEADER (displayers.h unless given) declares.
#   cmake -DINPUT=koala.prg -DOUTPUT=koala_displayer.cpp -DNAME=koala -P embed_displayer.cmake
if(NOT HEADER)
  set(HEADER displayers.h)
endif()

file(READ ${INPUT} _hex HEX)
string(LENGTH "${_hex}" _digits)
if(_digits EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
# Two hex digits per byte; twelve bytes to a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
string(REPEAT "0x..," 12 _line)
string(REGEX REPLACE "(${_line})" "\\1\n    " _bytes "${_bytes}")
string(REGEX REPLACE "\n    $" "" _bytes "${_bytes}")

file(WRITE ${OUTPUT} "// Generated from display/${NAME}.s at build time; edit the assembly source.
#include \"${HEADER}\"

namespace {
constexpr uint8_t program[] = {
    ${_bytes}
};
}  // namespace

const std::span<const uint8_t> ${NAME}Displayer{program};
")
