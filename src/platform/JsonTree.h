// The JSON tree itself, for the files that build, copy or walk one. Headers
// name JSON values through platform/Json.h, which only declares the tree; this
// is the one header that brings in the whole of nlohmann::json.
#pragma once

#include "platform/Json.h"

#include <nlohmann/json.hpp>
