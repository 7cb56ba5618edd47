# Helpers shared by the build files.

# Collects the C++ sources below the given folders, leaving out tests/, bench/ and fuzz/.
function(dorvanta_collect_sources out)
  set(result)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    foreach(f ${found})
      if(NOT f MATCHES "/tests/" AND NOT f MATCHES "/bench/" AND NOT f MATCHES "/fuzz/")
        list(APPEND result ${f})
      endif()
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# One GoogleTest program per folder that has a tests/ subfolder:
# core/foundation/tests -> test_core_foundation, registered with CTest.
function(dorvanta_add_test_dirs lib)
  foreach(root ${ARGN})
    file(GLOB_RECURSE testdirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${root}/*)
    list(APPEND testdirs ${CMAKE_SOURCE_DIR}/${root})
    foreach(d ${testdirs})
      if(IS_DIRECTORY ${d} AND d MATCHES "/tests$")
        dorvanta_test_program(${d} ${lib})
      endif()
    endforeach()
  endforeach()
endfunction()

function(dorvanta_test_program dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
  string(REGEX REPLACE "/tests$" "" rel ${rel})
  string(REPLACE "/" "_" name ${rel})
  set(target test_${name})
  add_executable(${target} ${srcs})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main Threads::Threads)
  add_test(NAME ${target} COMMAND ${target})
  # Plug-in tests load the built module and may run rezebatch, as a user would.
  if(DORVANTA_TEST_MODULE)
    add_dependencies(${target} ${DORVANTA_TEST_MODULE})
    target_compile_definitions(${target} PRIVATE
      MORVEK_MODULE="$<TARGET_FILE:${DORVANTA_TEST_MODULE}>" QT_NO_KEYWORDS)
    if(TARGET rezebatch)
      add_dependencies(${target} rezebatch)
      target_compile_definitions(${target} PRIVATE REZEBATCH="$<TARGET_FILE:rezebatch>")
    endif()
  endif()
  # Files the tests write go to a folder of this build (see TempDir()).
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tmp/${target})
  set_tests_properties(${target} PROPERTIES
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    ENVIRONMENT "DORVANTA_SOURCE_DIR=${CMAKE_SOURCE_DIR};QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions='${CMAKE_SOURCE_DIR}/scripts/lsan.supp':print_suppressions=0;TEST_TMPDIR=${CMAKE_CURRENT_BINARY_DIR}/tmp/${target}")
endfunction()
