# The browser build (Emscripten): the core as a WebAssembly module, the page
# around it, and the tests that compare it with the native program.
# Included from the top-level CMakeLists.txt when EMSCRIPTEN is set.
include(ExternalProject)

find_program(PELORIN_NODE NAMES node nodejs REQUIRED)
set(PELORIN_WEB_DIR ${PROJECT_SOURCE_DIR}/web)
set(PELORIN_PAGE_DIR ${CMAKE_CURRENT_BINARY_DIR}/page)

# Emscripten leaves C++ exceptions off unless asked; the core reports every
# failure through them.
target_compile_options(pelorin_core PUBLIC -fexceptions)

# The core: pelorin_core.js, the module, and pelorin_core.wasm beside it
# (which node reads from there; the page's build puts it in the worker's
# script).
add_executable(pelorin_web app/web_entry.cpp)
target_link_libraries(pelorin_web PRIVATE pelorin_core)
target_compile_options(pelorin_web PRIVATE ${PELORIN_WARNINGS})
set_target_properties(pelorin_web PROPERTIES OUTPUT_NAME pelorin_core
                      SUFFIX .js)
target_link_options(pelorin_web PRIVATE
  -fexceptions
  -sMODULARIZE=1
  -sEXPORT_NAME=PelorinCore
  -sENVIRONMENT=web,worker,node
  -sALLOW_MEMORY_GROWTH=1
  -sMAXIMUM_MEMORY=2GB
  -sFILESYSTEM=0
  # Functions of up to 20 bytes inlined into their callers: the browser
  # compiles each function of the module on its first call, 510 of them on
  # the first conversion of a typical game, 258 so.
  -sBINARYEN_EXTRA_PASSES=--always-inline-max-function-size=20
  -sEXPORTED_FUNCTIONS=_pelorin_alloc,_pelorin_free,_pelorin_convert,_pelorin_mask_reading,_pelorin_converted,_pelorin_stop_kind,_pelorin_stop_ply,_pelorin_stop_node,_pelorin_plies,_pelorin_pool_reset,_pelorin_pool_generation,_pelorin_pool_keep,_pelorin_pool_reads_otherwise
  --js-library=${PELORIN_WEB_DIR}/core_library.js)
set_property(TARGET pelorin_web APPEND PROPERTY LINK_DEPENDS
             ${PELORIN_WEB_DIR}/core_library.js)
# The linker runs node scripts that need acorn, which Debian's node-acorn
# puts outside node's own search path.
set(PELORIN_NODE_PATH /usr/share/nodejs CACHE PATH
    "Where the linker's node finds acorn (node-acorn)")
set_target_properties(pelorin_web PROPERTIES CXX_LINKER_LAUNCHER
  "${CMAKE_COMMAND};-E;env;NODE_PATH=${PELORIN_NODE_PATH}")

# The page: web/src/ bundled by esbuild (npm ci in web/) into page.js, with
# the worker's script (the core, src/worker.js and what it imports) inside,
# and the static files beside it.
file(GLOB_RECURSE PELORIN_PAGE_MODULES CONFIGURE_DEPENDS ${PELORIN_WEB_DIR}/src/*)
set(PELORIN_PAGE_SOURCES
  ${PELORIN_WEB_DIR}/index.html
  ${PELORIN_WEB_DIR}/page.css
  ${PELORIN_PAGE_MODULES}
  ${PELORIN_WEB_DIR}/tools/build_page.mjs
  ${PELORIN_WEB_DIR}/package-lock.json
)
add_custom_command(
  OUTPUT ${PELORIN_PAGE_DIR}/index.html
  COMMAND ${PELORIN_NODE} ${PELORIN_WEB_DIR}/tools/build_page.mjs
          --core $<TARGET_FILE:pelorin_web> --out ${PELORIN_PAGE_DIR}
  DEPENDS pelorin_web ${PELORIN_PAGE_SOURCES}
  COMMENT "Assembling the page in ${PELORIN_PAGE_DIR}")
add_custom_target(web_page ALL DEPENDS ${PELORIN_PAGE_DIR}/index.html)

if(NOT PELORIN_TESTS)
  return()
endif()
enable_testing()

# The native program and the corpus makers, built with the host compiler
# beside this build, to compare with.
set(PELORIN_NATIVE_DIR ${CMAKE_CURRENT_BINARY_DIR}/native)
ExternalProject_Add(pelorin_native
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${PELORIN_NATIVE_DIR}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DPELORIN_TESTS=OFF
             -DPELORIN_BENCH=ON -DPELORIN_WERROR=${PELORIN_WERROR}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${PELORIN_NATIVE_DIR}
                --target Pelorin pelorin-batch make_web_corpus make_fuzz_corpus
                make_collection
                make_large_game
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD ON)
add_custom_target(web_tests ALL DEPENDS pelorin_native web_page)

add_test(NAME web_core_matches_native
  COMMAND ${PELORIN_NODE} ${PELORIN_WEB_DIR}/test/compare.mjs
          --core $<TARGET_FILE:pelorin_web>
          --native ${PELORIN_NATIVE_DIR}
          --testdata ${PROJECT_SOURCE_DIR}/testdata
          --work ${CMAKE_CURRENT_BINARY_DIR}/compare)
# The checks of the page's scripts: TypeScript's in strict mode, eslint's
# recommended rules, and the formatter's layout.
set(PELORIN_WEB_BIN ${PELORIN_WEB_DIR}/node_modules)
add_test(NAME web_types
  COMMAND ${PELORIN_NODE} ${PELORIN_WEB_BIN}/typescript/bin/tsc -p ${PELORIN_WEB_DIR})
add_test(NAME web_lint
  COMMAND ${PELORIN_NODE} ${PELORIN_WEB_BIN}/eslint/bin/eslint.js --max-warnings 0 .
  WORKING_DIRECTORY ${PELORIN_WEB_DIR})
add_test(NAME web_format
  COMMAND ${PELORIN_NODE} ${PELORIN_WEB_BIN}/prettier/bin/prettier.cjs --check .
  WORKING_DIRECTORY ${PELORIN_WEB_DIR})
# What runs without a browser, under node's test runner: the reader of the
# document, the notation, the hints, the outcome's words.
file(GLOB PELORIN_WEB_UNIT_TESTS CONFIGURE_DEPENDS ${PELORIN_WEB_DIR}/test/*_test.mjs)
add_test(NAME web_modules
  COMMAND ${PELORIN_NODE} --test ${PELORIN_WEB_UNIT_TESTS})
add_test(NAME web_page_in_chromium
  COMMAND ${PELORIN_NODE} ${PELORIN_WEB_DIR}/test/browser.mjs
          --page ${PELORIN_PAGE_DIR}
          --native ${PELORIN_NATIVE_DIR}
          --testdata ${PROJECT_SOURCE_DIR}/testdata
          --work ${CMAKE_CURRENT_BINARY_DIR}/browser)
