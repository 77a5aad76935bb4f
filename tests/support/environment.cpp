/*
 * Builds paths below directories fixed at build time, and holds two kinds of state for a scope: a
 * folder under /tmp and changes to the process's environment. Both are undone by destructors, so a
 * test that throws still cleans up.
 */
#include "support/environment.h"

#include <cstdlib>
#include <fstream>

namespace fenwa::testing {

std::filesystem::path SourceDir() { return SOURCE_DIR; }

std::filesystem::path BuiltProgram(std::string_view name) {
  return std::filesystem::path(BINARY_DIR) / "bin" / name;
}

std::filesystem::path PeerProgram(std::string_view name) {
  return std::filesystem::path(PACKAGES_DIR) / "bin" / name;
}

TempDir::TempDir() {
  char name[] = "/tmp/fenwa-XXXXXX";
  if (!::mkdtemp(name)) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = name;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // With an error_code the removal does not throw, which from a destructor would end the program.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::Write(const std::filesystem::path& name, std::string_view content) const {
  auto path = path_ / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

namespace {

void setVariable(const std::string& name, const std::string& value) {
  if (value.empty()) {
    ::unsetenv(name.c_str());
  } else {
    ::setenv(name.c_str(), value.c_str(), 1);
  }
}

}  // namespace

TemporaryVariables::TemporaryVariables(const std::map<std::string, std::string>& values) {
  for (const auto& [name, value] : values) {
    const char* before = std::getenv(name.c_str());
    // The old value is copied before the variable changes, as setenv may invalidate what getenv
    // returned. Nullopt marks a variable that was not set.
    saved_.emplace(name, before ? std::optional<std::string>(before) : std::nullopt);
    setVariable(name, value);
  }
}

TemporaryVariables::~TemporaryVariables() {
  for (const auto& [name, before] : saved_) setVariable(name, before.value_or(""));
}

}  // namespace fenwa::testing
