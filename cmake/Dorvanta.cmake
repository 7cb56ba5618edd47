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

# Precompiled headers (-DDORVANTA_PCH=ON): every translation unit of a target starts from the
# standard library's headers (and GoogleTest's, in a test program) parsed once for the target. Only
# headers from outside the project go in, so that a warning in a project header still shows in
# every translation unit that includes it. A precompiled header holds the absolute paths of the
# headers it was made from, so the compiler cache cannot serve its users to a clone in another
# folder: the option is for builds that start from an empty cache (scripts/test.sh).
set(DORVANTA_PCH_STD_HEADERS <algorithm> <array> <atomic> <cmath> <cstdint> <cstdio> <cstdlib>
    <cstring> <functional> <map> <memory> <mutex> <set> <sstream> <string> <utility> <vector>)
function(dorvanta_precompile target)
  if(DORVANTA_PCH)
    target_precompile_headers(${target} PRIVATE ${DORVANTA_PCH_STD_HEADERS} ${ARGN})
  endif()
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
  dorvanta_batch_sources(${target})
  dorvanta_precompile(${target} <gtest/gtest.h>)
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

# Links Qt's test module (test events) to target. The module's imported target also defines
# QT_TESTCASE_BUILDDIR as the absolute path of the build folder, for a macro no test here uses; it
# is left out, so that the compile commands read the same in every clone and the compiler cache,
# which keys them without running the preprocessor, serves clones in other folders.
function(dorvanta_link_qt_test target)
  find_package(Qt5 REQUIRED COMPONENTS Test)
  get_target_property(defs Qt5::Test INTERFACE_COMPILE_DEFINITIONS)
  if(defs)
    list(FILTER defs EXCLUDE REGEX "^QT_TESTCASE_BUILDDIR=")
    set_target_properties(Qt5::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${defs}")
  endif()
  target_link_libraries(${target} PRIVATE Qt5::Test)
endfunction()

# Each CTest entry gets folders of its own in this build: the files its tests write (TEST_TMPDIR,
# see TempDir()), the host's user folders (REZE_APP_DIR: preferences, icons, the log) and the
# folder it runs in (where a pattern list found nowhere on the icon path is written), so that
# entries running at once, and other builds on the same machine, never meet each other's files.
function(dorvanta_test_environment entries)
  foreach(entry ${entries})
    string(REPLACE "." "/" sub ${entry})
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/tmp/${sub})
    file(MAKE_DIRECTORY ${dir}/app)
    set_tests_properties(${entry} PROPERTIES
      WORKING_DIRECTORY ${dir}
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

# The test programs that take longest are split into several CTest entries by suite, so that every
# processor stays busy to the end of the run; an entry "<program>.other" runs whatever the suite
# list below did not name, so no test is left out. The ThreadSanitizer build keeps one entry per
# program (it picks its tests with GTEST_FILTER, which a --gtest_filter argument would override).
set(DORVANTA_SPLIT_TEST_PROGRAMS test_core_engine test_nodes_sculpt test_nodes_legacy test_commands
    test_tools test_display_reze test_maps_reze test_reze_binding test_plugin test_host)

# Every entry starts a large sanitized program (and many load the plug-in), which costs about a
# second of processor time before its first test: a suite that takes less than this many seconds
# shares an entry with the next such suites of its program until they reach it together. 0 gives
# every suite an entry of its own (the way to measure each suite for cmake/test_costs.txt).
set(DORVANTA_TEST_ENTRY_SECONDS 30 CACHE STRING
    "Seconds of tests that a CTest entry of a split test program gathers (0: one entry per suite)")

# What each entry took in the checked tree, from cmake/test_costs.txt (lines "NAME RUNS SECONDS" as
# ctest keeps them in Testing/Temporary/CTestCostData.txt): it groups the short suites above and
# becomes each entry's COST, so that a run in a new tree starts the longest entries first and its
# parallel jobs end together. A suite it does not list counts as a short one.
set(DORVANTA_TEST_DEFAULT_SECONDS 3)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/test_costs.txt _dorvanta_cost_lines REGEX "^[A-Za-z0-9_.]+ [0-9]+ [0-9.]+$")
foreach(_line ${_dorvanta_cost_lines})
  string(REPLACE " " ";" _fields "${_line}")
  list(GET _fields 0 _name)
  list(GET _fields 2 _seconds)
  # Whole seconds, rounded up (CMake's arithmetic is on integers).
  string(REGEX MATCH "^[0-9]+" _whole ${_seconds})
  math(EXPR _whole "${_whole} + 1")
  set(DORVANTA_TEST_SECONDS_${_name} ${_whole})
endforeach()

# Adds the CTest entry NAME running the command after it, with COST from the seconds given, and
# appends NAME to names in the caller.
macro(_dorvanta_add_entry name seconds)
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES COST ${seconds})
  list(APPEND names ${name})
endmacro()

# Registers the CTest entries of a test program and leaves their names in DORVANTA_REGISTERED_TESTS.
function(dorvanta_register_tests target srcs)
  set(names)
  list(FIND DORVANTA_SPLIT_TEST_PROGRAMS ${target} split)
  if(split EQUAL -1 OR DORVANTA_SANITIZE STREQUAL "thread")
    # The ThreadSanitizer build's entries run other tests at another speed: their lines are
    # "tsan.<program>".
    set(key ${target})
    if(DORVANTA_SANITIZE STREQUAL "thread")
      set(key tsan.${target})
    endif()
    set(seconds ${DORVANTA_TEST_DEFAULT_SECONDS})
    if(DEFINED DORVANTA_TEST_SECONDS_${key})
      set(seconds ${DORVANTA_TEST_SECONDS_${key}})
    endif()
    _dorvanta_add_entry(${target} ${seconds} ${target})
    set(DORVANTA_REGISTERED_TESTS ${names} PARENT_SCOPE)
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
  list(SORT suites)
  set(named)
  # The short suites gathered so far: their filter, count, first suite and seconds.
  set(group_filter)
  set(group_count 0)
  set(group_first)
  set(group_seconds 0)
  foreach(suite ${suites})
    # A plain or fixture suite, a value-parameterised one (Prefix/Suite.Test/N) and a typed one
    # (Suite/N.Test).
    set(filter "${suite}.*:*/${suite}.*:${suite}/*.*")
    string(APPEND named ":${filter}")
    set(seconds ${DORVANTA_TEST_DEFAULT_SECONDS})
    if(DEFINED DORVANTA_TEST_SECONDS_${target}.${suite})
      set(seconds ${DORVANTA_TEST_SECONDS_${target}.${suite}})
    endif()
    if(seconds GREATER_EQUAL DORVANTA_TEST_ENTRY_SECONDS)
      _dorvanta_add_entry(${target}.${suite} ${seconds} ${target} --gtest_filter=${filter})
      continue()
    endif()
    if(group_count EQUAL 0)
      set(group_first ${suite})
    endif()
    string(APPEND group_filter ":${filter}")
    math(EXPR group_count "${group_count} + 1")
    math(EXPR group_seconds "${group_seconds} + ${seconds}")
    if(group_seconds GREATER_EQUAL DORVANTA_TEST_ENTRY_SECONDS)
      _dorvanta_add_group()
    endif()
  endforeach()
  if(group_count GREATER 0)
    _dorvanta_add_group()
  endif()
  string(SUBSTRING "${named}" 1 -1 named)
  _dorvanta_add_entry(${target}.other 0 ${target} "--gtest_filter=-${named}")
  set(DORVANTA_REGISTERED_TESTS ${names} PARENT_SCOPE)
endfunction()

# The entry of the short suites gathered in dorvanta_register_tests: "<program>.<first suite>" when
# it is one suite, "<program>.<first suite>+<N>" when N more (in name order) share it.
macro(_dorvanta_add_group)
  set(group_name ${target}.${group_first})
  if(group_count GREATER 1)
    math(EXPR more "${group_count} - 1")
    set(group_name ${group_name}+${more})
  endif()
  string(SUBSTRING "${group_filter}" 1 -1 group_filter)
  _dorvanta_add_entry(${group_name} ${group_seconds} ${target} --gtest_filter=${group_filter})
  set(group_filter)
  set(group_count 0)
  set(group_seconds 0)
endmacro()

# Batched compilation: a target's C++ sources are compiled up to DORVANTA_BATCH_SIZE at a time,
# each batch one translation unit that includes its files, so that the standard, Qt and GoogleTest
# headers, the project's own headers and fixtures, and the templates every file instantiates, are
# parsed and compiled once a batch instead of once a file. In the checked tree a test batch costs
# about 4 s before its first file and about 1 s a file, a library batch about 1.3 s and 0.5 s. A
# batch takes up to 16 files from any folders of its target: the checked tree compiles 141
# translation units, against 226 in batches of up to 8 files of one folder, and its cold build on
# two processors takes 8 min 3 s against 9 min 40 s (measured side by side). A batch names its files relative to its own folder, so
# that it reads the same in a clone anywhere and the compiler cache still hits across clones.
#
# Files that share a batch share a translation unit: what one file defines in an unnamed namespace,
# as static or as a macro is seen by the files after it. Two files that both define a name at the
# start of a line (a function, variable, type or alias, a macro) or an enumerator "kName = ..." go
# to different batches, so that a file's helpers may keep the plain names files commonly give them.
# A "using namespace" at the start of a line holds to the end of the batch, and a name it brings in
# may clash with a name another file defines in a namespace of its own, which the scan cannot see:
# a batch holds files that open the same namespaces (the same ones, or none). A name the scan
# misses shows as a redefinition or an ambiguous call in a batch file: give one of the two a
# distinct name, or #undef a macro at the end of its file. -DDORVANTA_BATCH_SIZE=1 compiles every
# file on its own.
set(DORVANTA_BATCH_SIZE 16 CACHE STRING "C++ files compiled together in one translation unit (1: each on its own)")

# The names a file defines or brings in at the start of a line, as a list; the namespaces it opens
# with "using namespace" in uses.
function(_dorvanta_file_names path out uses)
  file(STRINGS ${path} lines REGEX "^([A-Za-z_#]|[ ]+k[A-Z][A-Za-z0-9_]*[ ]*=)")
  set(names)
  set(opened)
  foreach(line ${lines})
    if(line MATCHES "^using namespace[ ]+([A-Za-z0-9_:]+)")
      list(APPEND opened ${CMAKE_MATCH_1})
    elseif(line MATCHES "^using[ ]+(([A-Za-z0-9_:]*)::([A-Za-z_][A-Za-z0-9_]*))[ ]*;")
      # A using-declaration, NAME@ITS::QUALIFIED::NAME: files may bring in the same one.
      list(APPEND names "${CMAKE_MATCH_3}@${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[ ]+(k[A-Z][A-Za-z0-9_]*)[ ]*=")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^#[ ]*define[ ]+([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|INSTANTIATE_|REGISTER_|namespace|using namespace|static_assert|#|}|template|public|private|protected)")
    elseif(line MATCHES "^(struct|class|union|enum|enum class|enum struct)[ ]+([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_2})
    elseif(line MATCHES "^using[ ]+([A-Za-z_][A-Za-z0-9_]*)[ ]*=")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^[^(=;{\\[]*[^A-Za-z0-9_:]([A-Za-z_][A-Za-z0-9_]*)[ ]*[(=;{\\[]")
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(FILTER names EXCLUDE REGEX "^(void|int|bool|float|double|char|unsigned|long|short|const|constexpr|auto|return|operator|if|for|while|switch|sizeof|static|inline|extern|explicit|virtual|default|delete|new|main|override|final)$")
  list(SORT opened)
  list(REMOVE_DUPLICATES opened)
  set(${out} "${names}" PARENT_SCOPE)
  set(${uses} "${opened}" PARENT_SCOPE)
endfunction()

# dorvanta_batch_sources(TARGET): replaces the target's .cpp sources by batches of them.
function(dorvanta_batch_sources target)
  if(DORVANTA_BATCH_SIZE LESS_EQUAL 1)
    return()
  endif()
  get_target_property(all ${target} SOURCES)
  get_target_property(src_dir ${target} SOURCE_DIR)
  set(files)
  foreach(f ${all})
    if(f MATCHES "\\.cpp$")
      if(NOT IS_ABSOLUTE ${f})
        set(f ${src_dir}/${f})
      endif()
      list(APPEND files ${f})
    endif()
  endforeach()
  list(LENGTH files count)
  if(count LESS 2)
    return()
  endif()
  list(SORT files)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/batches/${target})
  file(MAKE_DIRECTORY ${dir})
  # First fit: each file goes to the first batch with room that defines none of its names and
  # whose files open the same namespaces as it does.
  set(batch_count 0)
  foreach(f ${files})
    _dorvanta_file_names(${f} names uses)
    # A name it defines clashes with the same name defined or brought in; one it brings in clashes
    # with the same name defined.
    set(pattern "")
    foreach(name ${names})
      if(name MATCHES "^([A-Za-z0-9_]+)@")
        string(APPEND pattern "|${CMAKE_MATCH_1};")
      else()
        string(APPEND pattern "|${name}[;@]")
      endif()
    endforeach()
    if(pattern)
      string(SUBSTRING "${pattern}" 1 -1 pattern)
      set(pattern ";(${pattern})")
    endif()
    set(chosen -1)
    set(b 0)
    while(b LESS batch_count)
      if(batch_size_${b} LESS DORVANTA_BATCH_SIZE AND "${batch_uses_${b}}" STREQUAL "${uses}")
        if(pattern STREQUAL "" OR NOT "${batch_names_${b}}" MATCHES "${pattern}")
          set(chosen ${b})
          break()
        endif()
      endif()
      math(EXPR b "${b} + 1")
    endwhile()
    if(chosen EQUAL -1)
      set(chosen ${batch_count})
      math(EXPR batch_count "${batch_count} + 1")
      set(batch_size_${chosen} 0)
      set(batch_uses_${chosen} "${uses}")
      set(batch_names_${chosen} ";")
      set(batch_text_${chosen} "")
    endif()
    math(EXPR batch_size_${chosen} "${batch_size_${chosen}} + 1")
    string(APPEND batch_names_${chosen} "${names};")
    file(RELATIVE_PATH rel ${dir} ${f})
    string(APPEND batch_text_${chosen} "#include \"${rel}\"\n")
    set_source_files_properties(${f} PROPERTIES HEADER_FILE_ONLY ON)
  endforeach()
  set(batches)
  set(b 0)
  while(b LESS batch_count)
    _dorvanta_write_batch(${dir}/batch${b}.cpp "${batch_text_${b}}")
    list(APPEND batches ${dir}/batch${b}.cpp)
    math(EXPR b "${b} + 1")
  endwhile()
  target_sources(${target} PRIVATE ${batches})
endfunction()

# Writes a batch file only when its text changes, so that a new configure rebuilds nothing else.
function(_dorvanta_write_batch path content)
  set(text "// Generated by the build (cmake/Dorvanta.cmake): one translation unit for these files.\n${content}")
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${path} "${text}")
endfunction()
