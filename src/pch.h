// Precompiled header of the program's library: standard headers only. The JSON library is included
// by the files that decode or print JSON, never here, so the rest do not pay for it.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>
