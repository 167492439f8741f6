# The displayers on an emulated C64: tests/emulator/ converts pictures with
# the pixfold binary, runs the files in the c64shot tool (VICE under Node.js)
# and compares screen, registers and memory. It reports itself skipped where
# node, npm, 7z or the tool are missing. PIXFOLD_C64SHOT overrides the tool.

set(PIXFOLD_C64SHOT_DEFAULT ${CMAKE_SOURCE_DIR}/../shared/tools/c64shot/c64shot)
set(PIXFOLD_C64SHOT_CORES ${CMAKE_BINARY_DIR}/c64shot-cores)

file(GLOB EMULATOR_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/emulator/*.cpp)
add_executable(emulator_tests ${EMULATOR_SOURCES})
target_link_libraries(emulator_tests PRIVATE pixfold_test_support GTest::gtest_main)
target_compile_definitions(emulator_tests PRIVATE
  C64SHOT_DEFAULT="${PIXFOLD_C64SHOT_DEFAULT}"
  C64SHOT_CORE_DIR="${PIXFOLD_C64SHOT_CORES}")
add_dependencies(emulator_tests pixfold)

# One test: the emulator runs of all modes go in parallel inside it.
add_test(NAME emulator COMMAND emulator_tests)
set_tests_properties(emulator PROPERTIES
  LABELS emulator
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
  TIMEOUT 300)
