# The symbols that a loadable module takes from the executable that loads it:
# every undefined symbol of MODULE (by `nm`), written as a dynamic list for
# the executable's link (OUTPUT, replaced only when it changes). Names that
# the executable does not define (Qt's, the C library's) are harmless in
# the list: only what it defines is exported.
# With ARCHIVE (a static library) and UNDEFINED_OUTPUT, it also writes the
# compiler options that make the executable's link take every member of the
# archive defining one of those symbols (a response file): a member that
# nothing in the executable itself calls would be left out, and the module
# would not load.
# MORE_MODULES names further modules whose imports join the list.
#   cmake -DNM=<nm> -DMODULE=<module> [-DMORE_MODULES=<module>] -DOUTPUT=<list>
#         [-DARCHIVE=<library> -DUNDEFINED_OUTPUT=<file>] -P KlModuleImports.cmake
cmake_minimum_required(VERSION 3.25)
set(undefined "")
foreach(module "${MODULE}" ${MORE_MODULES})
  execute_process(COMMAND "${NM}" -D --undefined-only --format=just-symbols "${module}"
                  OUTPUT_VARIABLE module_undefined RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} could not list the undefined symbols of ${module}")
  endif()
  string(APPEND undefined "${module_undefined}")
endforeach()
string(REGEX REPLACE "@[^\n]*" "" undefined "${undefined}")
string(REGEX REPLACE "\n+$" "" undefined "${undefined}")
# A symbol that two modules take is listed once.
string(REPLACE "\n" ";" undefined "${undefined}")
list(REMOVE_DUPLICATES undefined)
string(REPLACE ";" "\n" undefined "${undefined}")
string(REPLACE "\n" ";\n  " entries "${undefined}")
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "{\n  ${entries};\n};\n")

if(DEFINED UNDEFINED_OUTPUT)
  string(REPLACE "\n" ";" imports "${undefined}")
  execute_process(COMMAND "${NM}" --defined-only --format=just-symbols "${ARCHIVE}"
                  OUTPUT_VARIABLE defined ERROR_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} could not list the symbols of ${ARCHIVE}")
  endif()
  # A variable per defined symbol: looking each import up in the list of
  # tens of thousands of names took most of a core-minute.
  string(REPLACE "\n" ";" defined "${defined}")
  foreach(symbol ${defined})
    set("kl_defines_${symbol}" TRUE)
  endforeach()
  set(options "")
  foreach(symbol ${imports})
    if(DEFINED "kl_defines_${symbol}")
      string(APPEND options "-Wl,--undefined=${symbol}\n")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT "${UNDEFINED_OUTPUT}" CONTENT "${options}")
endif()
