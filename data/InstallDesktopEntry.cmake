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
# inside the quotes; and then every \ doubled again, as in any string value of the file.
string(REPLACE "%" "%%" RESTOLO_EXEC "${RESTOLO_EXEC}")
if(RESTOLO_EXEC MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" RESTOLO_EXEC "${RESTOLO_EXEC}")
  set(RESTOLO_EXEC "\"${RESTOLO_EXEC}\"")
  string(REPLACE "\\" "\\\\" RESTOLO_EXEC "${RESTOLO_EXEC}")
endif()
configure_file("${RESTOLO_SOURCE_DIR}/data/zoka-restolo.desktop.in" "${RESTOLO_BINARY_DIR}/install/zoka-restolo.desktop" @ONLY)
file(INSTALL DESTINATION "${DATADIR}/applications" TYPE FILE FILES "${RESTOLO_BINARY_DIR}/install/zoka-restolo.desktop")
