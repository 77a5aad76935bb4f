#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "platform/standin/answers.h"

namespace fenwa::platform::standin {
namespace {

// A package names its own signer on its first line, which the sandbox and the tests write: "signed-by: NAME"
// for the leaf certificate NAME with a chain up to Apple's root, "signed-by-untrusted: NAME" for one whose
// chain the system does not trust. Any other package has no signature. A line "bundle: IDENTIFIER VERSION"
// after it names the application that the package installs, with its CFBundleVersion.
constexpr std::string_view kTrusted = "signed-by: ";
constexpr std::string_view kUntrusted = "signed-by-untrusted: ";
constexpr std::string_view kBundle = "bundle: ";
constexpr size_t kLongestLine = 512;
constexpr int kHeadLines = 2;

constexpr std::string_view kSeparator =
    "------------------------------------------------------------------------";

std::string certificate(int number, std::string_view name, std::string_view expires) {
  return fmt::format("    {}. {}\n       Expires: {}\n       SHA256 Fingerprint:\n           {}\n       {}\n",
                     number, name, expires, Join(std::vector<std::string>(32, "5A"), " "), kSeparator);
}

// The package's first lines; none when it cannot be read.
std::optional<std::vector<std::string>> headOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<std::string> lines;
  for (int i = 0; i < kHeadLines && file; ++i) {
    std::string line(kLongestLine, '\0');
    file.getline(line.data(), std::ssize(line));
    line.resize(std::strlen(line.c_str()));
    lines.push_back(std::move(line));
  }
  return lines;
}

Output checkSignature(const std::string& path) {
  const auto head = headOf(path);
  if (!head) return Exit(1, "", "Error: " + path + " could not be found.\n");
  const std::string& line = head->front();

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

// As for a product archive of one component: its PackageInfo, which names the application's bundle.
Output expand(const std::string& path, const std::filesystem::path& into) {
  const auto head = headOf(path);
  if (!head) return Exit(1, "", "Error: " + path + " could not be found.\n");
  std::error_code error;
  if (std::filesystem::exists(into, error) || !std::filesystem::create_directory(into, error)) {
    return Exit(1, "", fmt::format("Could not create directory at {}.\n", into.string()));
  }
  const auto component = into / (std::filesystem::path(path).stem().string() + ".pkg");
  std::filesystem::create_directory(component, error);
  std::string bundles;
  for (const std::string& line : *head) {
    const auto named =
        line.starts_with(kBundle) ? Cut(std::string_view(line).substr(kBundle.size()), " ") : std::nullopt;
    if (!named) continue;
    bundles += fmt::format(
        "    <bundle path=\"./Applications/App.app\" CFBundleShortVersionString=\"{1}\" "
        "CFBundleVersion=\"{1}\" "
        "id=\"{0}\" CFBundleIdentifier=\"{0}\"/>\n",
        named->first, named->second);
  }
  std::ofstream(component / "PackageInfo") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                           << "<pkg-info format-version=\"2\" identifier=\"app.pkg\" "
                                              "version=\"1\" install-location=\"/\" auth=\"root\">\n"
                                           << "<bundle-version>\n"
                                           << bundles << "</bundle-version>\n</pkg-info>\n";
  std::ofstream(into / "Distribution")
      << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<installer-gui-script minSpecVersion=\"2\"/>\n";
  return {};
}

}  // namespace

Output Pkgutil(State&, const Command& command) {
  if (Matches(command, {"--check-signature", "*"})) return checkSignature(command.Arguments[1]);
  if (Matches(command, {"--expand", "*", "*"})) return expand(command.Arguments[1], command.Arguments[2]);
  return Usage(command);
}

}  // namespace fenwa::platform::standin
