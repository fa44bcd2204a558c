// Runs a command line against a fake server: in process by default (support/run_line.h).
#pragma once

#include "fake_server/fake_server.h"
#include "support/run_line.h"
