# The WebAssembly build (emcmake, scripts/wasm.sh): the same sources as two
# programs. pixfold.js is the Node command: the native command line on real
# files (NODERAWFS). web/pixfold-web.js is the page's module: a factory
# (createPixfold) for a worker, on the in-memory file system, whose callMain
# runs one command line after another in the same instance. The 6502
# programs are still assembled by the host's 64tass.

# bad_alloc and system_error are caught: exceptions stay on everywhere.
target_compile_options(pixfold_core PUBLIC -fexceptions)
# Up to wasm32's 4 GiB: the largest sprite sheets need more than the start.
target_link_options(pixfold_core PUBLIC -fexceptions -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB)

# Options of every program run by Node (the command and the unit tests).
set(PIXFOLD_WASM_NODE_OPTIONS -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sENVIRONMENT=node
    "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/cmake/wasm_node.js")

target_link_options(pixfold PRIVATE ${PIXFOLD_WASM_NODE_OPTIONS}
  "SHELL:--extern-pre-js ${CMAKE_SOURCE_DIR}/cmake/wasm_shebang.js")
set_property(TARGET pixfold APPEND PROPERTY LINK_DEPENDS
  ${CMAKE_SOURCE_DIR}/cmake/wasm_node.js ${CMAKE_SOURCE_DIR}/cmake/wasm_shebang.js)
# The npm package of the command: npm pack build-wasm/pixfold/npm.
set(PIXFOLD_NPM_DIR ${CMAKE_BINARY_DIR}/npm)
configure_file(${CMAKE_SOURCE_DIR}/npm/package.json.in ${PIXFOLD_NPM_DIR}/package.json @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/npm/README.md ${PIXFOLD_NPM_DIR}/README.md COPYONLY)
add_custom_command(TARGET pixfold POST_BUILD
  COMMAND chmod +x $<TARGET_FILE:pixfold>
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:pixfold> $<TARGET_FILE_DIR:pixfold>/pixfold.wasm
          ${CMAKE_SOURCE_DIR}/pixfold.1 ${PIXFOLD_NPM_DIR}
  VERBATIM)

# The page: its static files beside the module, in the build's web/.
set(PIXFOLD_WEB_DIR ${CMAKE_BINARY_DIR}/web)
add_executable(pixfold_web src/main.cpp)
target_link_libraries(pixfold_web PRIVATE pixfold_core)
target_link_options(pixfold_web PRIVATE -sMODULARIZE=1 -sEXPORT_NAME=createPixfold -sENVIRONMENT=worker
  -sINVOKE_RUN=0 -sEXIT_RUNTIME=0 -sFORCE_FILESYSTEM=1 -sEXPORTED_RUNTIME_METHODS=callMain,FS)
set_target_properties(pixfold_web PROPERTIES OUTPUT_NAME pixfold-web RUNTIME_OUTPUT_DIRECTORY ${PIXFOLD_WEB_DIR})
file(GLOB PIXFOLD_WEB_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*.html ${CMAKE_SOURCE_DIR}/web/*.css ${CMAKE_SOURCE_DIR}/web/*.js
     ${CMAKE_SOURCE_DIR}/web/*.mjs)
add_custom_target(pixfold_web_files ALL
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PIXFOLD_WEB_FILES} ${PIXFOLD_WEB_DIR}
  DEPENDS ${PIXFOLD_WEB_FILES}
  COMMENT "Copying the web page")

# Unit tests left out under Node (a gtest filter, ':' between names): two
# need batch jobs on threads at once (one waits for ever without them), one
# reads the umask, which emscripten only simulates while Node's files get
# the process's real one, and one forks a child under a file size limit.
set(PIXFOLD_WASM_UNIT_EXCLUDED "BatchRun.NeverMoreJobsAtOnceThanAsked:BatchRun.ProgressLineIsErasedBeforeEveryGroupAndAtTheEnd:RunTest.RealOutputReplacesALongerFile:RunTest.RealWriteFailureLeavesEarlierOutput")
