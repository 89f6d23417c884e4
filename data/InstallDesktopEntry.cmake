# Run by `cmake --install`: writes the menu entry with the path of the installed executable, so that it
# starts whatever prefix the install was given and whatever PATH the desktop has.
# RESTOLO_SOURCE_DIR, RESTOLO_BINARY_DIR, RESTOLO_BINDIR and RESTOLO_DATADIR are set by the install code.
foreach(kind BINDIR DATADIR)
  if(IS_ABSOLUTE "${RESTOLO_${kind}}")
    set(${kind} "${RESTOLO_${kind}}")
  else()
    set(${kind} "${CMAKE_INSTALL_PREFIX}/${RESTOLO_${kind}}")
  endif()
endforeach()
set(RESTOLO_EXEC "${BINDIR}/zoka-restolo")
# The Exec key's own rules: % doubled; a path with a reserved character quoted, with \ " ` $ escaped
# inside the quotes. Then the rules of any string value of the file: every \ doubled again, and a tab,
# line feed or carriage return written as \t, \n, \r, so that the entry stays one line.
string(REPLACE "%" "%%" RESTOLO_EXEC "${RESTOLO_EXEC}")
if(RESTOLO_EXEC MATCHES "[] \t\n\r\"'\\\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" RESTOLO_EXEC "${RESTOLO_EXEC}")
  set(RESTOLO_EXEC "\"${RESTOLO_EXEC}\"")
endif()
string(REPLACE "\\" "\\\\" RESTOLO_EXEC "${RESTOLO_EXEC}")
string(REPLACE "\t" "\\t" RESTOLO_EXEC "${RESTOLO_EXEC}")
string(REPLACE "\n" "\\n" RESTOLO_EXEC "${RESTOLO_EXEC}")
string(REPLACE "\r" "\\r" RESTOLO_EXEC "${RESTOLO_EXEC}")
configure_file("${RESTOLO_SOURCE_DIR}/data/zoka-restolo.desktop.in" "${RESTOLO_BINARY_DIR}/install/zoka-restolo.desktop" @ONLY)
file(INSTALL DESTINATION "${DATADIR}/applications" TYPE FILE FILES "${RESTOLO_BINARY_DIR}/install/zoka-restolo.desktop")
