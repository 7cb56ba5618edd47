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
  # The ThreadSanitizer build runs only the worker-pool tests (GTEST_FILTER=*Parallel*), so it
  # compiles only the test files that name one, and the files that hold no test (shared fixtures).
  if(DORVANTA_SANITIZE STREQUAL "thread")
    set(kept)
    foreach(src ${srcs})
      file(READ ${src} text)
      if(text MATCHES "Parallel" OR NOT text MATCHES "(^|\n)(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
        list(APPEND kept ${src})
      endif()
    endforeach()
    set(srcs ${kept})
  endif()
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
  dorvanta_register_tests(${target} "${srcs}")
  # Plug-in tests load the built module and may run rezebatch, as a user would.
  if(DORVANTA_TEST_MODULE)
    add_dependencies(${target} ${DORVANTA_TEST_MODULE})
    target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
    dorvanta_test_path(${target} MORVEK_MODULE ${DORVANTA_TEST_MODULE})
    if(TARGET rezebatch)
      add_dependencies(${target} rezebatch)
      dorvanta_test_path(${target} REZEBATCH rezebatch)
    endif()
  endif()
  dorvanta_test_environment("${DORVANTA_REGISTERED_TESTS}")
endfunction()

# Each CTest entry gets folders of its own in this build: the files its tests write (TEST_TMPDIR,
# see TempDir()) and the host's user folders (REZE_APP_DIR: preferences, icons, the log), so that
# entries running at once, and other builds on the same machine, never meet each other's files.
function(dorvanta_test_environment entries)
  foreach(entry ${entries})
    string(REPLACE "." "/" sub ${entry})
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/tmp/${sub})
    file(MAKE_DIRECTORY ${dir}/app)
    set_tests_properties(${entry} PROPERTIES
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      ENVIRONMENT "DORVANTA_SOURCE_DIR=${CMAKE_SOURCE_DIR};QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions='${CMAKE_SOURCE_DIR}/scripts/lsan.supp':print_suppressions=0;TEST_TMPDIR=${dir};REZE_APP_DIR=${dir}/app")
  endforeach()
endfunction()

# Defines macro in target as the absolute path of a file of the build or of the sources (path, or
# the file of the target file_target when given), worked out at run time from the program's own
# folder (cmake/TestPaths.h): the compile commands then hold no absolute path of the checkout, and
# the compiler cache hits across clones in other folders.
function(dorvanta_test_path target macro path)
  get_target_property(exe_dir ${target} BINARY_DIR)
  if(TARGET ${path})
    get_target_property(file_dir ${path} BINARY_DIR)
    file(RELATIVE_PATH rel ${exe_dir} ${file_dir})
    if(rel STREQUAL "")
      set(rel ".")
    endif()
    set(rel "${rel}/$<TARGET_FILE_NAME:${path}>")
  else()
    file(RELATIVE_PATH rel ${exe_dir} ${path})
    if(rel STREQUAL "")
      set(rel ".")
    endif()
  endif()
  target_compile_definitions(${target} PRIVATE "${macro}=dorvanta_test::BuildPath(\"${rel}\")")
  # Quoted inside the SHELL: form, so that a checkout path holding a space stays one argument.
  target_compile_options(${target} PRIVATE "SHELL:-include \"${CMAKE_SOURCE_DIR}/cmake/TestPaths.h\"")
endfunction()

# The test programs that take longest run as one CTest entry per suite, so that every processor
# stays busy to the end of the run; an entry "<program>.other" runs whatever the suite list below
# did not name, so no test is left out. The ThreadSanitizer build keeps one entry per program (it
# picks its tests with GTEST_FILTER, which a --gtest_filter argument would override).
set(DORVANTA_SPLIT_TEST_PROGRAMS test_core_engine test_nodes_sculpt test_nodes_legacy test_commands
    test_tools test_display_reze test_maps_reze test_reze_binding test_plugin test_host)

# Registers the CTest entries of a test program and leaves their names in DORVANTA_REGISTERED_TESTS.
function(dorvanta_register_tests target srcs)
  list(FIND DORVANTA_SPLIT_TEST_PROGRAMS ${target} split)
  if(split EQUAL -1 OR DORVANTA_SANITIZE STREQUAL "thread")
    add_test(NAME ${target} COMMAND ${target})
    set(DORVANTA_REGISTERED_TESTS ${target} PARENT_SCOPE)
    return()
  endif()
  set(suites)
  foreach(src ${srcs})
    file(STRINGS ${src} lines REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
    foreach(line ${lines})
      if(line MATCHES "^[A-Z_]+\\([ ]*([A-Za-z0-9_]+)[ ]*,")
        list(APPEND suites ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  set(names)
  set(named)
  foreach(suite ${suites})
    # A plain or fixture suite, a value-parameterised one (Prefix/Suite.Test/N) and a typed one
    # (Suite/N.Test).
    set(filter "${suite}.*:*/${suite}.*:${suite}/*.*")
    add_test(NAME ${target}.${suite} COMMAND ${target} --gtest_filter=${filter})
    list(APPEND names ${target}.${suite})
    string(APPEND named ":${filter}")
  endforeach()
  string(SUBSTRING "${named}" 1 -1 named)
  add_test(NAME ${target}.other COMMAND ${target} "--gtest_filter=-${named}")
  list(APPEND names ${target}.other)
  set(DORVANTA_REGISTERED_TESTS ${names} PARENT_SCOPE)
endfunction()
