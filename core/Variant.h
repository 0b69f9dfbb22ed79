#pragma once
// Variant: the framework's tagged value, empty by default. Lists keep typed
// cell values in it, commands and rows keep a user payload.
#include "core/BufferT.h"
#include "core/DateTime.h"
#include "core/StrongType.h"
#include "core/Vector.h"

#include <string>
#include <variant>

using Variant = std::variant<std::monostate, int, unsigned long long, std::string, DateTime, Date,
                             qv::strong_type<double, qv__strong_Currency>, Buffer, qv::vector<int>,
                             qv::vector<std::string>, void*>;
