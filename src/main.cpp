#include "commands/families.h"
#include "core/entry.h"

int main(int argc, char** argv) { return tolv::run_main(argc, argv, tolv::all_families()); }
