# Installs the build into a folder of its own and checks what a Linux desktop and systemd need:
# cmake -DBUILD_DIR=... -DPREFIX=... -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected bin/SerScope bin/SerScope.rtf share/applications/serscope.desktop
    share/icons/hicolor/scalable/apps/serscope.svg share/man/man1/SerScope.1
    lib/systemd/user/serscope-recorder@.service)
foreach(size 16 22 24 32 48 64 128 256)
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/serscope.png)
endforeach()
foreach(path ${expected})
    if(NOT EXISTS "${PREFIX}/${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()

# Each PNG is as large as its folder says.
foreach(size 16 22 24 32 48 64 128 256)
    file(READ "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/serscope.png" header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 32 16 dimensions)
    string(SUBSTRING "${dimensions}" 0 8 w)
    string(SUBSTRING "${dimensions}" 8 8 h)
    math(EXPR w "0x${w}")
    math(EXPR h "0x${h}")
    if(NOT w EQUAL size OR NOT h EQUAL size)
        message(FATAL_ERROR "the ${size}x${size} icon is ${w}x${h}")
    endif()
endforeach()

file(READ "${PREFIX}/share/applications/serscope.desktop" desktop)
foreach(line "Type=Application" "Exec=SerScope %f" "Icon=serscope" "Categories=Development;")
    string(FIND "${desktop}" "\n${line}\n" at)
    if(at LESS 0)
        message(FATAL_ERROR "serscope.desktop lacks ${line}")
    endif()
endforeach()

# The unit starts the installed program.
file(STRINGS "${PREFIX}/lib/systemd/user/serscope-recorder@.service" exec REGEX "^ExecStart=")
string(REGEX REPLACE "^ExecStart=([^ ]+) .*" "\\1" program "${exec}")
if(NOT program STREQUAL "${PREFIX}/bin/SerScope" AND NOT EXISTS "${program}")
    message(FATAL_ERROR "the unit starts ${program}")
endif()
file(STRINGS "${PREFIX}/lib/systemd/user/serscope-recorder@.service" restart
     REGEX "^Restart=on-failure$")
if(NOT restart)
    message(FATAL_ERROR "the unit does not restart the recorder on failure")
endif()

# The manual page has no mistakes groff knows of.
find_program(GROFF groff)
if(GROFF)
    execute_process(COMMAND "${GROFF}" -k -man -Tutf8 -ww -z "${PREFIX}/share/man/man1/SerScope.1"
                    ERROR_VARIABLE warnings RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
        message(FATAL_ERROR "SerScope.1: ${warnings}")
    endif()
endif()
