# The symbols that a loadable module takes from the executable that loads it:
# every undefined symbol of MODULE (by `nm`), written as a dynamic list for
# the executable's link (OUTPUT, replaced only when it changes). Names that
# the executable does not define (Qt's, the C library's) are harmless in
# the list: only what it defines is exported.
#   cmake -DNM=<nm> -DMODULE=<module> -DOUTPUT=<list> -P KlModuleImports.cmake
execute_process(COMMAND "${NM}" -D --undefined-only --format=just-symbols "${MODULE}"
                OUTPUT_VARIABLE undefined RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not list the undefined symbols of ${MODULE}")
endif()
string(REGEX REPLACE "@[^\n]*" "" undefined "${undefined}")
string(REGEX REPLACE "\n+$" "" undefined "${undefined}")
string(REPLACE "\n" ";\n  " entries "${undefined}")
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "{\n  ${entries};\n};\n")
