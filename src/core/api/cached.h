#pragma once

#include "core/api/route_table.h"
#include "core/app/app.h"

namespace fenwa::api {

// The handler of a panel read that "?cached=1" answers from the last good copy, or with null without one.
template <class Read>
auto Cacheable(app::CachedAnswer name, Read read) {
  return [name, read](const Call& call) {
    if (call.Flag("cached")) return Response{call.App.session().Cached(name).value_or("null")};
    return Answer(read(call));
  };
}

}  // namespace fenwa::api
