// A library with no code of its own: module_path_test copies it into a folder
// deeper than MAX_PATH and loads it from there, to read a module path longer
// than 260 units through the real loader.
