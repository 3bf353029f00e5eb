# Makes a cursor file from an icon file: the same images, with the hot spot
# at the top-left corner. The two formats differ only in the header's type
# and in two fields of each directory entry (planes and bit count in an icon,
# the hot spot in a cursor).
#   cmake -DICO=in.ico -DCUR=out.cur -P ico_to_cur.cmake
file(READ "${ICO}" hex HEX)
string(SUBSTRING "${hex}" 0 12 header)
string(SUBSTRING "${hex}" 8 2 count)
if(NOT header MATCHES "^00000100" OR "${count}" STREQUAL "00")
    message(FATAL_ERROR "${ICO} is not an icon file")
endif()
math(EXPR count "0x${count}")

string(SUBSTRING "${hex}" 8 4 countField)
set(cur "00000200${countField}")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    math(EXPR at "(6 + 16 * ${i}) * 2")
    math(EXPR rest "${at} + 16")
    string(SUBSTRING "${hex}" ${at} 8 sizeAndColours)
    string(SUBSTRING "${hex}" ${rest} 16 sizeAndOffset)
    string(APPEND cur "${sizeAndColours}00000000${sizeAndOffset}")
endforeach()
string(LENGTH "${cur}" headerLength)
string(SUBSTRING "${hex}" ${headerLength} -1 images)
string(APPEND cur "${images}")

# CMake strings cannot hold a zero byte; printf writes the bytes instead.
string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${cur}")
execute_process(COMMAND printf "${escaped}" OUTPUT_FILE "${CUR}" RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "could not write ${CUR}")
endif()
