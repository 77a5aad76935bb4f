#include "core/store/store.h"

#include "base/crypto.h"
#include "base/file.h"
#include "platform/machine_id.h"

namespace fenwa::store {
namespace {

// A protected file is this magic, a nonce, and AES-256-GCM ciphertext with the file name as additional data.
constexpr std::string_view kMagic = "FWM1";
constexpr size_t kHeaderSize = kMagic.size() + crypto::kNonceSize;

}  // namespace

Store::Store(std::filesystem::path dir) : Store(std::move(dir), platform::MachineId) {}

Store::Store(std::filesystem::path dir, MachineIdSource machineId)
    : dir_(std::move(dir)), machineId_(std::move(machineId)) {}

Result<std::string> Store::Read(std::string_view name) const { return ReadFile(dir_ / name); }

Result<> Store::Write(std::string_view name, std::string_view bytes) {
  const std::lock_guard turn(turnOf(name));
  if (auto made = MakePrivateDir(dir_); !made) return made;
  return WriteFileAtomic(dir_ / name, bytes);
}

Result<std::string> Store::ReadProtected(std::string_view name) const {
  auto file = Read(name);
  if (!file) return file;
  const std::string_view bytes = *file;
  if (bytes.size() < kHeaderSize + crypto::kTagSize || !bytes.starts_with(kMagic))
    return Fail("protected file: unknown format");
  auto secret = key();
  if (!secret) return secret;
  return crypto::Open(*secret, bytes.substr(kMagic.size(), crypto::kNonceSize), bytes.substr(kHeaderSize),
                      name);
}

Result<> Store::WriteProtected(std::string_view name, std::string_view plain) {
  const auto secret = key();
  if (!secret) return Fail(secret.error());
  const std::string nonce = crypto::RandomBytes(crypto::kNonceSize);
  const auto sealed = crypto::Seal(*secret, nonce, plain, name);
  if (!sealed) return Fail(sealed.error());
  return Write(name, std::string(kMagic) + nonce + *sealed);
}

void Store::Remove(std::string_view name) {
  const std::lock_guard turn(turnOf(name));
  std::error_code ignored;
  std::filesystem::remove(dir_ / name, ignored);
}

std::mutex& Store::turnOf(std::string_view name) {
  const std::lock_guard lock(turnsMutex_);
  return turns_[std::string(name)];
}

Result<std::string> Store::key() const {
  const std::lock_guard lock(keyMutex_);
  if (key_.empty()) {
    const auto id = machineId_();
    if (!id) return Fail("protected file: machine id", id.error());
    key_ = crypto::Sha256("fenwa protected files\n" + *id);
  }
  return key_;
}

}  // namespace fenwa::store
