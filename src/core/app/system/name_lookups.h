#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/ip.h"
#include "base/tasks.h"

namespace fenwa::app {

// The system's resolver within the caller's time. The resolver may take seconds to give up on a name that its
// servers do not answer, so each name is looked up by a task of this group, and a caller that asks for a name
// under way waits for that lookup instead of starting another: a silent resolver costs one thread per name,
// however often it is asked. The group waits for the lookups that are still going when it ends.
class NameLookups {
 public:
  // The host's addresses; none when the lookup fails or has not ended with the context.
  std::vector<IP> Find(const Context& ctx, const std::string& host);

 private:
  struct Lookup {
    bool Ended = false;
    std::vector<IP> Found;
  };

  std::mutex mutex_;
  std::condition_variable ended_;
  std::map<std::string, std::shared_ptr<Lookup>> going_;
  Tasks tasks_;
};

}  // namespace fenwa::app
