# Run as a script: cmake -DMANIFEST=install_manifest.txt -P RemoveInstalled.cmake
# The manifest names the files without DESTDIR; give the same DESTDIR as to the install. A
# file that cannot be removed fails the script with the system's reason. The folders the
# install made (install_folders.txt beside the manifest) go when that leaves them empty, and
# so do the program's own folders, which an install over an earlier one found in place.
if(NOT EXISTS "${MANIFEST}")
    message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing (install first)")
endif()
file(STRINGS "${MANIFEST}" installed_files)
set(failures "")
set(own_folders "")
foreach(listed IN LISTS installed_files)
    set(installed "$ENV{DESTDIR}${listed}")
    get_filename_component(folder "${listed}" DIRECTORY)
    get_filename_component(folder_name "${folder}" NAME)
    if(folder_name STREQUAL "talmerix")
        list(APPEND own_folders "${folder}")
    endif()
    if(EXISTS "${installed}" OR IS_SYMLINK "${installed}")
        message(STATUS "Removing ${installed}")
        execute_process(COMMAND rm -f -- "${installed}" RESULT_VARIABLE status
                        ERROR_VARIABLE reason ERROR_STRIP_TRAILING_WHITESPACE)
        if(NOT status EQUAL 0)
            list(APPEND failures "${reason}")
        endif()
    endif()
endforeach()

get_filename_component(manifest_folder "${MANIFEST}" DIRECTORY)
get_filename_component(manifest_name "${MANIFEST}" NAME)
string(REPLACE "install_manifest" "install_folders" record_name "${manifest_name}")
set(created_folders "")
if(EXISTS "${manifest_folder}/${record_name}")
    file(STRINGS "${manifest_folder}/${record_name}" created_folders)
endif()
set(removable_folders ${created_folders} ${own_folders})
list(REMOVE_DUPLICATES removable_folders)
# Deepest first; a folder that still holds anything stays.
list(SORT removable_folders)
list(REVERSE removable_folders)
foreach(folder IN LISTS removable_folders)
    if(IS_DIRECTORY "$ENV{DESTDIR}${folder}")
        execute_process(COMMAND rmdir -- "$ENV{DESTDIR}${folder}" OUTPUT_QUIET ERROR_QUIET)
    endif()
endforeach()

if(failures)
    # Each reason on a line of its own as the system gave it; an error message would wrap.
    foreach(reason IN LISTS failures)
        message(NOTICE "${reason}")
    endforeach()
    list(LENGTH failures count)
    message(FATAL_ERROR "${count} installed file(s) could not be removed")
endif()
