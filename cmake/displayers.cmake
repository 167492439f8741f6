# Assembles the displayer and player programs of display/ with 64tass and
# embeds each assembled file as a byte array in a generated source. The
# assembly sources are the only place the programs are written down; the
# lists below are what the build cannot find by itself, and the mode table
# (src/modes.cpp) names its programs from them: display/programs.inc, made
# here, lists every program for programNamed, and the table test holds the
# two against each other.

find_program(TASS_EXECUTABLE 64tass REQUIRED)

set(PIXFOLD_DISPLAYER_NAMES hires koala sccharset mccharset scsprites mcsprites
    sccharcolors mccharcolors spritecolors ecm level)
# The animation players, declared in src/player.h.
set(PIXFOLD_PLAYER_NAMES playkoala playhires playsprites)
set(_displayer_dir ${CMAKE_BINARY_DIR}/display)
file(MAKE_DIRECTORY ${_displayer_dir})
set(_programs "")
foreach(_name IN LISTS PIXFOLD_DISPLAYER_NAMES PIXFOLD_PLAYER_NAMES)
  string(APPEND _programs "PIXFOLD_PROGRAM(${_name})\n")
endforeach()
file(CONFIGURE OUTPUT ${_displayer_dir}/programs.inc CONTENT "${_programs}")
set(PIXFOLD_GENERATED_INCLUDE_DIR ${_displayer_dir})
# Every source includes the shared parts, so each depends on all of them.
file(GLOB _displayer_includes CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/display/*.s)

foreach(_name IN LISTS PIXFOLD_DISPLAYER_NAMES PIXFOLD_PLAYER_NAMES)
  if(_name IN_LIST PIXFOLD_PLAYER_NAMES)
    set(_header player.h)
  else()
    set(_header displayers.h)
  endif()
  set(_prg ${_displayer_dir}/${_name}.prg)
  set(_cpp ${_displayer_dir}/${_name}_displayer.cpp)
  add_custom_command(
    OUTPUT ${_prg}
    COMMAND ${TASS_EXECUTABLE} -q -C -Wall -Werror
            -I ${CMAKE_SOURCE_DIR}/display
            -L ${_displayer_dir}/${_name}.lst
            -o ${_prg} ${CMAKE_SOURCE_DIR}/display/${_name}.s
    DEPENDS ${_displayer_includes}
    COMMENT "Assembling displayer ${_name}"
    VERBATIM)
  add_custom_command(
    OUTPUT ${_cpp}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${_prg} -DOUTPUT=${_cpp} -DNAME=${_name} -DHEADER=${_header}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_displayer.cmake
    DEPENDS ${_prg} ${CMAKE_SOURCE_DIR}/cmake/embed_displayer.cmake
    COMMENT "Embedding displayer ${_name}"
    VERBATIM)
  list(APPEND PIXFOLD_GENERATED_SOURCES ${_cpp})
endforeach()
