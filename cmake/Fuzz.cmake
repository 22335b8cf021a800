# Fuzz targets (libFuzzer), built when VELTRIN_FUZZ is on. Needs clang:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVELTRIN_FUZZ=ON
# or simply scripts/fuzz TARGET SECONDS, which configures build-fuzz/ itself.
#
# Everything is compiled with coverage for the fuzzer and with AddressSanitizer and
# UndefinedBehaviorSanitizer; only the fuzz targets link libFuzzer's main.
#
# To add a target, put a CMakeLists.txt in a folder named fuzz/ anywhere under tests/ and call
#   veltrin_fuzz_target(NAME source.cpp... [LIBS targets...] [CORPUS folder...])
# The source defines LLVMFuzzerTestOneInput. CORPUS names folders (relative to the source
# tree) of seed inputs; scripts/fuzz copies them into the target's working corpus.

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VELTRIN_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)

set(VELTRIN_FUZZ_TARGETS "" CACHE INTERNAL "")

function(veltrin_fuzz_target name)
  cmake_parse_arguments(F "" "" "LIBS;CORPUS" ${ARGN})
  add_executable(${name} ${F_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set(corpus "")
  foreach(dir ${F_CORPUS})
    list(APPEND corpus ${CMAKE_SOURCE_DIR}/${dir})
  endforeach()
  # scripts/fuzz reads the seed folders from here.
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.seeds "${corpus}")
  set(VELTRIN_FUZZ_TARGETS ${VELTRIN_FUZZ_TARGETS} ${name} CACHE INTERNAL "")
endfunction()

# Adds every tests/**/fuzz folder; called at the end of the top-level CMakeLists.txt, once the
# libraries the targets link exist.
function(veltrin_add_fuzz_targets)
  # At any depth: tests/platform/<unit>/fuzz as well as tests/<subsystem>/fuzz.
  file(GLOB_RECURSE lists ${CMAKE_SOURCE_DIR}/tests/CMakeLists.txt)
  list(FILTER lists INCLUDE REGEX "/fuzz/CMakeLists\\.txt$")
  foreach(list ${lists})
    get_filename_component(dir ${list} DIRECTORY)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
    add_subdirectory(${dir} ${CMAKE_BINARY_DIR}/${rel})
  endforeach()
endfunction()
