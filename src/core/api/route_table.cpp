#include "core/api/route_table.h"

#include "base/url.h"

namespace fenwa::api {

std::string Call::Param(std::string_view key) const { return QueryValue(Request.Query, key).value_or(""); }

Result<const RouteTable::Entry*> RouteTable::Find(std::string_view method, std::string_view path) const {
  bool known = false;
  for (const Entry& entry : entries_) {
    if (entry.Route.Path != path) continue;
    if (entry.Route.Method == method) return &entry;
    known = true;
  }
  return Fail(known ? Error{.Message = "method not allowed", .Status = 405}
                    : Error{.Message = "not found", .Status = 404});
}

}  // namespace fenwa::api
