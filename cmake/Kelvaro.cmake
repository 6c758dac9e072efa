# kelvaro_library(<name> <sources...>): one static library per folder, sources relative to it.
# Every target includes from the repository root ("platform/forms/Form.h") and shares the Qt
# precompiled header, because a Qt translation unit costs seconds to parse. A Qt header image
# is over 350 MB, so it is built twice only: once for position-independent library code and
# once for executables (GCC refuses an image made with other -fpic/-fpie settings).
set(KELVARO_PCH_HEADERS
  <QtCore/QtCore> <QtGui/QtGui> <QtWidgets/QtWidgets>
  <string> <vector> <memory> <functional> <map> <mutex> <atomic>)
set(KELVARO_PCH_STUB ${CMAKE_BINARY_DIR}/kelvaro_pch_stub.cpp)
file(WRITE ${KELVARO_PCH_STUB} "// Hosts the shared precompiled header.\n")
foreach(kind lib exe)
  add_library(kelvaro_pch_${kind} OBJECT ${KELVARO_PCH_STUB})
  target_link_libraries(kelvaro_pch_${kind} PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets)
  target_precompile_headers(kelvaro_pch_${kind} PRIVATE ${KELVARO_PCH_HEADERS})
endforeach()
set_target_properties(kelvaro_pch_exe PROPERTIES POSITION_INDEPENDENT_CODE OFF)
target_compile_options(kelvaro_pch_exe PRIVATE -fPIE)

function(kelvaro_pch target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_precompile_headers(${target} REUSE_FROM kelvaro_pch_exe)
  else()
    target_precompile_headers(${target} REUSE_FROM kelvaro_pch_lib)
  endif()
endfunction()

function(kelvaro_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

function(kelvaro_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets Threads::Threads)
  kelvaro_warnings(${name})
  kelvaro_pch(${name})
endfunction()

# kelvaro_test(<name> <sources...> LIBS <libs...> [HEAP_CHECK]): a GoogleTest binary registered with
# CTest; HEAP_CHECK runs it under glibc's heap check, which stops at the first write past a buffer
# even inside libraries no sanitizer sees (a sanitizer build keeps its own allocator).
function(kelvaro_test name)
  cmake_parse_arguments(T "HEAP_CHECK" "" "LIBS" ${ARGN})
  set(env)
  if(T_HEAP_CHECK AND NOT KELVARO_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
    set(env PROPERTIES ENVIRONMENT "LD_PRELOAD=libc_malloc_debug.so.0;MALLOC_CHECK_=3")
  endif()
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE kelvaro_test_main ${T_LIBS})
  kelvaro_warnings(${name})
  kelvaro_pch(${name})
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    DISCOVERY_TIMEOUT 60 ${env})
endfunction()
