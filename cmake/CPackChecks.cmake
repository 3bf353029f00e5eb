# Read by cpack before it makes each package. Without dpkg-shlibdeps CPack
# would quietly make a Debian package whose Depends names none of the
# program's libraries, and without `file` it finds no program to ask about:
# refuse instead.
# A file that cannot be run counts as missing.
cmake_policy(SET CMP0109 NEW)
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
    set(tobik_missing "")
    foreach(tool_package IN ITEMS "dpkg-shlibdeps:dpkg-dev" "file:file")
        string(REPLACE ":" ";" tool_package "${tool_package}")
        list(GET tool_package 0 tool)
        list(GET tool_package 1 package)
        find_program(tobik_tool_${tool} ${tool})
        if(NOT tobik_tool_${tool})
            string(APPEND tobik_missing " ${tool} (Debian package ${package})")
        endif()
    endforeach()
    if(tobik_missing)
        message(FATAL_ERROR "tobik: the package's library dependencies cannot be computed without"
            "${tobik_missing}; install them: sudo apt-get install dpkg-dev file")
    endif()
endif()
