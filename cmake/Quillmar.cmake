# Project-wide helpers: output folders, warnings, deliverables and their tests.

# The build tree runs as it is: every program and test in bin/, every shared
# library in lib/, the data files mirrored into share/quillmar/. Installed, the
# libraries go to lib/quillmar/ and the data to share/quillmar/.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/static)
set(QUILLMAR_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/quillmar)
set(QUILLMAR_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/quillmar)
set(QUILLMAR_BUILD_DATADIR ${CMAKE_BINARY_DIR}/share/quillmar)
set(CMAKE_BUILD_RPATH ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_INSTALL_RPATH "$ORIGIN/../${QUILLMAR_INSTALL_LIBDIR};$ORIGIN")

set(QUILLMAR_WARNINGS
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion -Wformat=2
  -Wimplicit-fallthrough -Wmisleading-indentation)
# GCC's own checks; clang (the fuzz preset) does not know them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND QUILLMAR_WARNINGS -Wduplicated-cond -Wlogical-op)
endif()

# GCC 12 reports false -Wrestrict errors inside std::string at -O3 (GCC bug
# 105329); later compilers keep the warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND QUILLMAR_WARNINGS -Wno-restrict)
endif()

function(quillmar_warnings target)
  target_compile_options(${target} PRIVATE ${QUILLMAR_WARNINGS})
  if(QUILLMAR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Adds every <layer>/<Deliverable>/ that has a CMakeLists.txt; platform/ first
# so the stand-ins exist before anything links them.
function(quillmar_add_layer layer)
  set(dir ${CMAKE_SOURCE_DIR}/${layer})
  if(NOT IS_DIRECTORY ${dir})
    return()
  endif()
  if(EXISTS ${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
    return()
  endif()
  file(GLOB children RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(EXISTS ${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# quillmar_library(NAME [SHARED|STATIC] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One deliverable: a shared library named as the deliverable, with include/
# as its public include folder when it has one.
function(quillmar_library name)
  cmake_parse_arguments(ARG "STATIC" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(ARG_STATIC)
    add_library(${name} STATIC ${ARG_SOURCES})
  else()
    add_library(${name} SHARED ${ARG_SOURCES})
    install(TARGETS ${name} LIBRARY DESTINATION ${QUILLMAR_INSTALL_LIBDIR})
  endif()
  if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  quillmar_warnings(${name})
endfunction()

# quillmar_tests(NAME SOURCES ... [LIBS ...] [QT] [TIMEOUT seconds] [ENVIRONMENT entry]
#                [COMMA_LOCALE])
# One GoogleTest executable per deliverable, each case discovered by CTest
# and labelled with the executable's name (ctest -L NAME runs its cases).
# QT links the shared Qt test main (offscreen QApplication); otherwise the
# plain test main of the test support library is used. COMMA_LOCALE
# discovers every case a second time, named "<case>.de_DE", to run under
# the user locale de_DE.UTF-8 (decimal comma).
function(quillmar_tests name)
  if(NOT QUILLMAR_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "QT;COMMA_LOCALE" "TIMEOUT" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE QuillmarTestMainQt)
  else()
    target_link_libraries(${name} PRIVATE QuillmarTestMain)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  quillmar_warnings(${name})
  # The test programs' own sources drive the libraries and compare what they
  # give: unoptimised they compile in about half the time, and the code under
  # test keeps its optimisation in its own libraries.
  target_compile_options(${name} PRIVATE -O0)
  # gtest_discover_tests passes one ENVIRONMENT entry through intact; the
  # source and output folders reach the tests as compiled-in defaults of the
  # test support library instead.
  set(env QT_QPA_PLATFORM=offscreen)
  if(ARG_ENVIRONMENT)
    list(LENGTH ARG_ENVIRONMENT n)
    if(n GREATER 1)
      message(FATAL_ERROR "quillmar_tests(${name}): give at most one ENVIRONMENT entry")
    endif()
    set(env ${ARG_ENVIRONMENT})
  endif()
  # Each case has two minutes unless the program asks for more (cases that
  # start compilers and interpreters on a loaded machine).
  set(timeout 120)
  if(ARG_TIMEOUT)
    set(timeout ${ARG_TIMEOUT})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${timeout} LABELS ${name})
  if(ARG_COMMA_LOCALE)
    if(ARG_ENVIRONMENT)
      message(FATAL_ERROR "quillmar_tests(${name}): COMMA_LOCALE takes the one ENVIRONMENT entry itself")
    endif()
    # The test mains make QUILLMAR_TEST_LOCALE the process's locale (LC_ALL)
    # before Qt or the C library read it, and fail when the machine lacks it.
    gtest_discover_tests(${name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60
      TEST_SUFFIX .de_DE
      TEST_LIST ${name}_COMMA_LOCALE_TESTS
      PROPERTIES ENVIRONMENT "QUILLMAR_TEST_LOCALE=de_DE.UTF-8" TIMEOUT ${timeout} LABELS ${name})
  endif()
endfunction()

# quillmar_fuzzer(NAME SOURCES ... [LIBS ...])
# One libFuzzer target of a deliverable, built only with QUILLMAR_FUZZ (the
# fuzz preset). Its seed corpus is the folder corpus/<NAME>/ beside it; the
# list of targets and corpora is written to fuzzers.txt in the build folder,
# which scripts/fuzz reads.
function(quillmar_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_compile_definitions(${name} PRIVATE
    QUILLMAR_FUZZ_CORPUS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}")
  quillmar_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY QUILLMAR_FUZZERS
    "${name}\t$<TARGET_FILE:${name}>\t${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}")
endfunction()

# Adds every <layer>/<Deliverable>/fuzz/ folder, after all deliverables exist
# (a target may link several layers), and writes the list of fuzz targets.
function(quillmar_add_fuzzers)
  foreach(layer IN LISTS QUILLMAR_LAYERS)
    file(GLOB dirs ${CMAKE_SOURCE_DIR}/${layer}/*/fuzz)
    list(SORT dirs)
    foreach(dir IN LISTS dirs)
      if(EXISTS ${dir}/CMakeLists.txt)
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
        add_subdirectory(${dir} ${CMAKE_BINARY_DIR}/${rel})
      endif()
    endforeach()
  endforeach()
  get_property(fuzzers GLOBAL PROPERTY QUILLMAR_FUZZERS)
  list(JOIN fuzzers "\n" text)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers.txt CONTENT "${text}\n")
endfunction()
