# k_library(NAME DEPENDS ...) — a static library of every source in the calling folder.
function(k_library name)
  cmake_parse_arguments(K "" "" "DEPENDS;SYSLIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.rc)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${K_DEPENDS} ${K_SYSLIBS})
endfunction()

# k_test_suite(NAME LIBS ...) — one GoogleTest executable of every source in the calling folder.
#   SERIAL pattern: the tests whose names match (a GoogleTest filter) run alone, with no other
#   test beside them (they change what every program of the prefix sees).
function(k_test_suite name)
  cmake_parse_arguments(K "" "SERIAL" "LIBS;PROPERTIES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.rc)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${K_LIBS} KTestSupport KTestMain gtest)
  target_compile_definitions(${name} PRIVATE KTEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
                                             KTEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
  include(GoogleTest)
  if(K_SERIAL)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "-${K_SERIAL}"
                         PROPERTIES TIMEOUT 180 FIXTURES_REQUIRED WineDesktop ${K_PROPERTIES})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "${K_SERIAL}"
                         PROPERTIES TIMEOUT 180 RUN_SERIAL TRUE FIXTURES_REQUIRED WineDesktop ${K_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 180 FIXTURES_REQUIRED WineDesktop ${K_PROPERTIES})
  endif()
endfunction()

# k_delay_import(TARGET DLL EXPORTS...) — an import library whose DLL is loaded when one of its
# functions is first called, not when the program starts: libraries for downloads, signatures and
# help cost the start-up time of every run that never uses them. The program restricts the library
# search to the system folder before anything else, so the late load cannot pick up a planted copy.
function(k_delay_import target dll)
  set(def ${CMAKE_BINARY_DIR}/delayimp/${target}.def)
  set(lib ${CMAKE_BINARY_DIR}/delayimp/lib${target}.a)
  list(JOIN ARGN "\n" exports)
  file(WRITE ${def}.in "LIBRARY ${dll}\nEXPORTS\n${exports}\n")
  configure_file(${def}.in ${def} COPYONLY)
  add_custom_command(OUTPUT ${lib}
                     COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --output-delaylib ${lib} --dllname ${dll}
                     DEPENDS ${def} VERBATIM)
  add_custom_target(${target}_lib DEPENDS ${lib})
  add_library(${target} INTERFACE)
  add_dependencies(${target} ${target}_lib)
  target_link_libraries(${target} INTERFACE ${lib})
endfunction()
