# Before any file is installed, the install notes which folders of its layout do not exist yet
# (with every missing parent), so that make uninstall removes the ones it made and no other.
set(talmerix_layout_folders ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBEXECDIR}/talmerix
    ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_DOCDIR} ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
    ${TALMERIX_SYSTEMD_UNIT_DIR})
install(CODE "set(talmerix_layout_folders \"${talmerix_layout_folders}\")
set(talmerix_record_folder \"${CMAKE_BINARY_DIR}\")
include(\"${CMAKE_CURRENT_LIST_DIR}/RecordInstallFolders.cmake\")")
