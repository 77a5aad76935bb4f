#pragma once

#include <sys/types.h>

#include <string>

#include "base/result.h"
#include "base/unique_fd.h"

namespace fenwa::api {

// A listening Unix socket, whose file is removed with it. Holding it is what makes a core the only one, so
// take it before touching anything shared, and let it go last.
class Listener {
 public:
  // Replaces a socket that a dead core left behind, and fails when a live one answers there or the file
  // belongs to another user, whose file it leaves alone.
  static Result<Listener> Open(const std::string& path, mode_t mode);

  Listener(Listener&&) = default;
  ~Listener();

  int Socket() const { return socket_.Get(); }

 private:
  Listener(std::string path, UniqueFd socket) : path_(std::move(path)), socket_(std::move(socket)) {}

  std::string path_;
  UniqueFd socket_;
};

}  // namespace fenwa::api
