#include "shell/shell.h"

int main(int argc, char** argv) { return ovrel::shell::run(argc, argv); }
