#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "base/result.h"
#include "core/store/store.h"
#include "core/subrepo/state.h"

namespace fenwa::subrepo {

// The stored subscription: its two files and their copy in memory, which change together. The profile is read
// from its file at most once.
class Shelf {
 public:
  explicit Shelf(store::Store& store);

  Result<std::shared_ptr<const sub::Profile>> Profile();
  std::string Fingerprint();
  subrepo::State State() const;

  // Counts the calls of Clear. Take it before fetching what is to be put.
  uint64_t Generation() const;
  // Stores a profile with its state, whose nodes it fills in; false, with nothing stored, when Clear has been
  // called since `generation`.
  Result<bool> Put(uint64_t generation, sub::Profile profile, subrepo::State state);
  void Clear();

 private:
  Result<> load();

  store::Store& store_;

  // Held across file access, so the state has a lock of its own, which is taken second.
  std::mutex filesMutex_;
  std::shared_ptr<const sub::Profile> profile_;
  std::string fingerprint_;

  mutable std::mutex stateMutex_;
  subrepo::State state_;
  uint64_t generation_ = 0;
};

}  // namespace fenwa::subrepo
