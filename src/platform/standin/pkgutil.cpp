#include <cstring>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "base/text.h"
#include "platform/standin/answers.h"

namespace fenwa::platform::standin {
namespace {

// A package names its own signer on its first line, which the sandbox and the tests write: "signed-by: NAME"
// for the leaf certificate NAME with a chain up to Apple's root, "signed-by-untrusted: NAME" for one whose
// chain the system does not trust. Any other package has no signature.
constexpr std::string_view kTrusted = "signed-by: ";
constexpr std::string_view kUntrusted = "signed-by-untrusted: ";
constexpr size_t kLongestLine = 512;

constexpr std::string_view kSeparator =
    "------------------------------------------------------------------------";

std::string certificate(int number, std::string_view name, std::string_view expires) {
  return fmt::format("    {}. {}\n       Expires: {}\n       SHA256 Fingerprint:\n           {}\n       {}\n",
                     number, name, expires, Join(std::vector<std::string>(32, "5A"), " "), kSeparator);
}

Output checkSignature(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Exit(1, "", "Error: " + path + " could not be found.\n");
  std::string line(kLongestLine, '\0');
  file.getline(line.data(), std::ssize(line));
  line.resize(std::strlen(line.c_str()));

  const std::string heading =
      fmt::format("Package \"{}\":\n", std::filesystem::path(path).filename().string());
  const bool trusted = line.starts_with(kTrusted);
  if (!trusted && !line.starts_with(kUntrusted)) return Exit(1, heading + "   Status: no signature\n");
  const std::string_view signer = std::string_view(line).substr((trusted ? kTrusted : kUntrusted).size());
  return Print(heading +
               (trusted ? "   Status: signed by a developer certificate issued by Apple for distribution\n"
                        : "   Status: signed by untrusted certificate\n") +
               "   Signed with a trusted timestamp on: 2026-01-05 09:30:00 +0000\n   Certificate Chain:\n" +
               certificate(1, signer, "2031-01-05 09:30:00 +0000") +
               certificate(2, "Developer ID Certification Authority", "2031-09-17 00:00:00 +0000") +
               certificate(3, "Apple Root CA", "2035-02-09 21:40:36 +0000") + "\n");
}

}  // namespace

Output Pkgutil(State&, const Command& command) {
  if (!Matches(command, {"--check-signature", "*"})) return Usage(command);
  return checkSignature(command.Arguments[1]);
}

}  // namespace fenwa::platform::standin
