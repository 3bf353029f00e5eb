# Installs xscreensaver's entry for tobik: a relative symbolic link from its
# programs folder to the installed binary. tobik_bindir and tobik_hackdir
# are set by the install rule before this script runs.
foreach(dir tobik_bindir tobik_hackdir)
    if(NOT IS_ABSOLUTE "${${dir}}")
        set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
    endif()
endforeach()
file(RELATIVE_PATH target "${tobik_hackdir}" "${tobik_bindir}/tobik")
set(link "$ENV{DESTDIR}${tobik_hackdir}/tobik")
message(STATUS "Installing: ${link} -> ${target}")
file(CREATE_LINK "${target}" "${link}" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}")
