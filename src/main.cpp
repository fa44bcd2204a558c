#include "core/entry.h"

int main(int argc, char** argv) { return tolv::run_main(argc, argv); }
