# Install-time half of the desktop entry (cmake/Install.cmake): writes
# <prefix>/share/applications/com.local.murmelo.desktop with Exec set to the installed program.
set(_program "${CMAKE_INSTALL_PREFIX}/${MURMELO_DESKTOP_BIN}/murmelo")
# Quoted as the desktop entry format asks: inside double quotes a backslash before " ` $ and \;
# then the value's own escaping doubles every backslash, and % is doubled for field codes.
string(REPLACE "\\" "\\\\" _q "${_program}")
string(REPLACE "\"" "\\\"" _q "${_q}")
string(REPLACE "`" "\\`" _q "${_q}")
string(REPLACE "$" "\\$" _q "${_q}")
string(REPLACE "\\" "\\\\" _q "${_q}")
string(REPLACE "%" "%%" _q "${_q}")
set(MURMELO_DESKTOP_EXEC "\"${_q}\"")
set(_dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${MURMELO_DESKTOP_DIR}")
file(MAKE_DIRECTORY "${_dir}")
configure_file("${MURMELO_DESKTOP_TEMPLATE}" "${_dir}/com.local.murmelo.desktop" @ONLY)
file(CHMOD "${_dir}/com.local.murmelo.desktop" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
message(STATUS "Installing: ${_dir}/com.local.murmelo.desktop")
# Into the install's list of files, as the files CMake copies itself are.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_dir}/com.local.murmelo.desktop")
