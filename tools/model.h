// model.h - the result model of a page: a JSON document whose keys keep the
// order they were written in, so that results read top-down (the page, then
// its regions, then its lines).
#pragma once

#include <nlohmann/json.hpp>

namespace zefseg_tool {

using Json = nlohmann::ordered_json;

}  // namespace zefseg_tool
