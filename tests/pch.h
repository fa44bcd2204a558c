// Precompiled header of the test files that do not include the JSON library (see CMakeLists.txt).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
