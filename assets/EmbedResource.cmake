# Writes one embedded resource as a C++ translation unit: a byte array named
# NAME in namespace RerizeStripAssets holding the bytes of INPUT, and its size.
#
#   cmake -DNAME=<identifier> -DINPUT=<file> -DOUTPUT=<file.cpp> -P EmbedResource.cmake
#
# The bytes go into string literals of hex escapes, 64 bytes to a line: the
# compiler reads those far faster than a list of numbers.

foreach(variable NAME INPUT OUTPUT)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "EmbedResource.cmake needs -D${variable}=...")
    endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")

string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
string(REPEAT "." 256 oneLine)
string(REGEX REPLACE "(${oneLine})" "\\1\"\n    \"" lines "${escaped}")

get_filename_component(inputName "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Made from ${inputName} by assets/EmbedResource.cmake.

#include \"assets/RerizeStripAssets.h\"

namespace RerizeStripAssets
{

const char ${NAME}[] =
    \"${lines}\";
const int ${NAME}Size = ${size};

} // namespace RerizeStripAssets
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
