// Written by CMake's configure step from the project VERSION in CMakeLists.txt;
// not kept in git. Edit the version there.
export const APP_VERSION = '2.3.0';
