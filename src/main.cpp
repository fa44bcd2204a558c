#include "app/entry.h"
#include "commands/families.h"

int main(int argc, char** argv) { return tolv::run_main(argc, argv, tolv::all_families()); }
