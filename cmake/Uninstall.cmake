# make uninstall: removes the files the last install wrote, as its manifest lists them, and
# the program's own folders when that leaves them empty.
set(TALMERIX_INSTALL_MANIFEST ${CMAKE_BINARY_DIR}/install_manifest.txt)
add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${TALMERIX_INSTALL_MANIFEST}
            -P ${CMAKE_CURRENT_LIST_DIR}/RemoveInstalled.cmake
    COMMENT "Removing the installed files")
