# compile_clients.cmake - compiles clients of include/zefseg32.h the way
# users write them, with -Wall -Wextra -Werror: the README's example and a
# client of every export, from a uint8_t ** page as C11 and as C++17, and
# from a page of const rows as C++17.  Any warning fails the test.
# Run by CTest: cmake -DC_COMPILER=... -DCXX_COMPILER=... -DSOURCE_DIR=...
#   -DWORK_DIR=... [-DC_FLAGS=... -DCXX_FLAGS=...] -P compile_clients.cmake
# (the build's own flags, -m32 in the 32-bit build, so that the layout
# checks of the header run for that target too).
file(MAKE_DIRECTORY "${WORK_DIR}")

# The README's C example, as the body of a function given the page.
file(READ "${SOURCE_DIR}/README.md" readme)
string(FIND "${readme}" "```c\n" start)
if(start LESS 0)
  message(FATAL_ERROR "README.md has no C example")
endif()
math(EXPR start "${start} + 5")
string(SUBSTRING "${readme}" ${start} -1 rest)
string(FIND "${rest}" "```" end)
string(SUBSTRING "${rest}" 0 ${end} example)
# Its #include lines go to the top, the rest into the function.
string(REGEX MATCHALL "#include[^\n]*\n" includes "${example}")
string(REGEX REPLACE "#include[^\n]*\n" "" body "${example}")
string(REPLACE ";" "" includes "${includes}")
foreach(page "uint8_t **" "const uint8_t *const *")
  string(MAKE_C_IDENTIFIER "${page}" tag)
  file(WRITE "${WORK_DIR}/readme_${tag}.c"
    "#include <stdint.h>\n${includes}\n"
    "void Example(${page}rows, int32_t width, int32_t height);\n"
    "void Example(${page}rows, int32_t width, int32_t height) {\n${body}}\n")
endforeach()

set(warnings -Wall -Wextra -Werror)
set(readme_mutable "${WORK_DIR}/readme_uint8_t___.c")
set(readme_const "${WORK_DIR}/readme_const_uint8_t__const__.c")
set(clients "${SOURCE_DIR}/tests/header/row_arguments.c")
set(c "${C_COMPILER}|${C_FLAGS} -std=c11 -x c")
set(cxx "${CXX_COMPILER}|${CXX_FLAGS} -std=c++17 -x c++")
set(runs
  "C11|${c}|${readme_mutable}"
  "C++17|${cxx}|${readme_mutable}"
  "C++17|${cxx}|${readme_const}"
  "C11|${c}|${clients}"
  "C++17|${cxx}|${clients}"
  "C++17|${cxx} -DREAD_ONLY_PAGE|${clients}")
set(failed 0)
foreach(run ${runs})
  string(REPLACE "|" ";" parts "${run}")
  list(GET parts 0 language)
  list(GET parts 1 compiler)
  list(GET parts 2 flags)
  list(GET parts 3 source)
  separate_arguments(flags)
  execute_process(
    COMMAND "${compiler}" ${flags} ${warnings} -fsyntax-only -I "${SOURCE_DIR}/include" "${source}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  get_filename_component(name "${source}" NAME)
  if(result EQUAL 0)
    message(STATUS "${language} ${flags}: ${name} compiles cleanly")
  else()
    message("${language} ${flags}: ${name} FAILED\n${out}")
    set(failed 1)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "a client of zefseg32.h does not compile without warnings")
endif()
