# The block kernels compiled for each wider vector width (src/kernels/widths/), added
# to an engine's object library. The library itself stays built for any
# x86-64; these objects are entered only when the processor has the width
# (EngineWidth, chosen at the first evaluation). Only the -m flags differ:
# no -march, and -ffp-contract=off as everywhere in the engine.
set(TAL3FF_KERNELS_DIR ${CMAKE_CURRENT_LIST_DIR}/src/kernels)
set(TAL3FF_WIDTHS_DIR ${TAL3FF_KERNELS_DIR}/widths)
function(tal3ff_wide_kernels target)
  # The kernels' loops are vectorised in every optimised build (GCC's -O2
  # leaves loops of unknown length alone); the bits do not depend on it.
  # -fvect-cost-model is GCC's alone (clang builds the fuzz targets).
  set(vectorize -ftree-vectorize $<$<CXX_COMPILER_ID:GNU>:-fvect-cost-model=dynamic>)
  # Unoptimised or barely optimised (Debug, the sanitizer tree's -O1), the
  # wide objects would keep their own copies of the inline functions they
  # use (vector::data(), ...), built for the wide registers, and the linker
  # may give any caller those: they are optimised there too, so that every
  # such call is inlined (checked by tests/wide_objects_check.sh).
  set(inlined $<$<CONFIG:Debug>:-O2>)
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    # the sanitizers' checks make small functions look large to clang's
    # inliner: it is told to inline them all the same
    set(inlined -O2 $<$<CXX_COMPILER_ID:Clang>:-mllvm> $<$<CXX_COMPILER_ID:Clang>:-inline-threshold=2000>)
  endif()
  set_property(SOURCE ${TAL3FF_KERNELS_DIR}/FastCore.cpp TARGET_DIRECTORY ${target} APPEND PROPERTY
    COMPILE_OPTIONS ${vectorize})
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    return()
  endif()
  target_sources(${target} PRIVATE ${TAL3FF_WIDTHS_DIR}/FastCoreAvx2.cpp ${TAL3FF_WIDTHS_DIR}/FastCoreAvx512.cpp)
  target_compile_definitions(${target} PRIVATE TAL3FF_WIDE_KERNELS=1)
  # Set for the target's folder: TAL3FFRand compiles these sources too.
  set_property(SOURCE ${TAL3FF_WIDTHS_DIR}/FastCoreAvx2.cpp TARGET_DIRECTORY ${target} APPEND PROPERTY
    COMPILE_OPTIONS ${vectorize} ${inlined} -mavx2 -mprefer-vector-width=256)
  set_property(SOURCE ${TAL3FF_WIDTHS_DIR}/FastCoreAvx512.cpp TARGET_DIRECTORY ${target} APPEND PROPERTY
    COMPILE_OPTIONS ${vectorize} ${inlined} -mavx512f -mavx512dq -mavx512vl -mavx512bw -mprefer-vector-width=512)
endfunction()

# The differential tests of an engine's test program (a gtest filter) run
# again once for each width, chosen by QUILLMAR_ENGINE_WIDTH; a width this
# processor lacks makes the engine say so on stderr, and the entry is
# reported as skipped.
function(tal3ff_width_tests program filter)
  if(NOT QUILLMAR_TESTS OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    return()
  endif()
  foreach(width sse2 avx2 avx512)
    add_test(NAME ${program}.width.${width} COMMAND ${program} --gtest_filter=${filter}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${program}.width.${width} PROPERTIES
      ENVIRONMENT "QUILLMAR_ENGINE_WIDTH=${width};QT_QPA_PLATFORM=offscreen"
      SKIP_REGULAR_EXPRESSION "this processor cannot run"
      TIMEOUT 120 LABELS ${program})
  endforeach()
  # And with genes of exact arithmetic fused (QUILLMAR_ENGINE_FUSED=1).
  add_test(NAME ${program}.fused COMMAND ${program} --gtest_filter=${filter}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${program}.fused PROPERTIES
    ENVIRONMENT "QUILLMAR_ENGINE_FUSED=1;QT_QPA_PLATFORM=offscreen" TIMEOUT 120 LABELS ${program})
endfunction()

# The check of an object library's wide objects (tests/wide_objects_check.sh).
function(tal3ff_wide_objects_test objects)
  if(NOT QUILLMAR_TESTS OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    return()
  endif()
  # Instrumented or unoptimised code is hardly vectorised: there the
  # registers are counted, not required.
  set(registers required)
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize" OR CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(registers counted)
  endif()
  add_test(NAME ${objects}.wide_objects COMMAND sh ${TAL3FF_KERNELS_DIR}/../../tests/wide_objects_check.sh
    ${registers} $<TARGET_OBJECTS:${objects}> COMMAND_EXPAND_LISTS)
  set_tests_properties(${objects}.wide_objects PROPERTIES LABELS ${objects} TIMEOUT 60)
endfunction()
