# Writes OUTPUT, a C++ source whose function tobik::assets::FUNCTION() returns the bytes of INPUT.
# Run with `cmake -P` so cross builds need no host program.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
    message(FATAL_ERROR "${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line keeps the generated file readable in a diff or a debugger.
set(sixteen "")
foreach(i RANGE 15)
    string(APPEND sixteen "0x[0-9a-f][0-9a-f],")
endforeach()
string(REGEX REPLACE "(${sixteen})" "\\1\n    " bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}"
"// Generated from ${name} at build time; edit the art, not this file.
#include \"assets/assets.h\"

namespace {
constexpr unsigned char bytes[] = {
    ${bytes}
};
} // namespace

std::span<const unsigned char> tobik::assets::${FUNCTION}() { return bytes; }
")
