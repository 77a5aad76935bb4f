#include "proxy/dns/fake_pool.h"

#include <fcntl.h>

#include <algorithm>
#include <random>

#include "base/file.h"
#include "base/text.h"

namespace fenwa::proxy {
namespace {

constexpr size_t kMaxNames = 32768;
constexpr uint32_t kReserved = 2;  // At each end of the range.

uint32_t numberOf(const IP& address) {
  uint32_t number = 0;
  for (const uint8_t byte : address.Bytes().last(4)) number = number << 8 | byte;
  return number;
}

}  // namespace

FakePool::FakePool(const IPPrefix& range, std::string file)
    : range_{range.Address.Masked(range.Bits), range.Bits},
      file_(std::move(file)),
      slots_(static_cast<uint32_t>((uint64_t{1} << (32 - range.Bits)) - 2 * kReserved)),
      capacity_(std::min<size_t>(slots_, kMaxNames)) {
  // Programs may still hold addresses from a pool whose file is gone. Starting anywhere keeps those from
  // standing for other names at once.
  next_ = std::random_device()() % slots_;
  load();
  rewrite();
}

IP FakePool::AddressOf(const std::string& name) {
  if (const auto known = slotsByName_.find(name); known != slotsByName_.end())
    return addressAt(known->second);
  const uint32_t slot = next_;
  assign(slot, name);
  // One short append into the page cache: the only write on the path of a query.
  if (journal_ && (!WriteAll(journal_.Get(), line(slot)) || ++journalLines_ > 2 * capacity_)) rewrite();
  return addressAt(slot);
}

const std::string* FakePool::NameOf(const IP& address) const {
  const auto known = Covers(address) ? names_.find(slotOf(address)) : names_.end();
  return known == names_.end() ? nullptr : &known->second;
}

IP FakePool::addressAt(uint32_t slot) const {
  const uint32_t number = numberOf(range_.Address) + kReserved + slot;
  const uint8_t bytes[] = {static_cast<uint8_t>(number >> 24), static_cast<uint8_t>(number >> 16),
                           static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number)};
  return *IP::FromBytes(bytes);
}

uint32_t FakePool::slotOf(const IP& address) const {
  return numberOf(address) - numberOf(range_.Address) - kReserved;
}

void FakePool::assign(uint32_t slot, const std::string& name) {
  while (names_.size() >= capacity_ || names_.contains(slot) || slotsByName_.contains(name)) releaseOldest();
  slotsByName_.emplace(names_[slot] = name, slot);
  oldestFirst_.push_back(slot);
  next_ = (slot + 1) % slots_;
}

void FakePool::releaseOldest() {
  const auto oldest = names_.find(oldestFirst_.front());
  slotsByName_.erase(oldest->second);
  names_.erase(oldest);
  oldestFirst_.pop_front();
}

void FakePool::load() {
  const std::string journal = ReadFile(file_).value_or("");
  auto lines = Split(journal, "\n");
  if (!lines.empty()) lines.pop_back();  // Empty, or cut short.
  for (const std::string_view text : lines) {
    const auto entry = Cut(text, " ");
    const auto address = entry ? IP::Parse(entry->first) : std::nullopt;
    if (address && Covers(*address) && slotOf(*address) < slots_)
      assign(slotOf(*address), std::string(entry->second));
  }
}

void FakePool::rewrite() {
  std::string lines;
  for (const uint32_t slot : oldestFirst_) lines += line(slot);
  journalLines_ = oldestFirst_.size();
  journal_.Reset(::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (journal_ && !WriteAll(journal_.Get(), lines)) journal_.Reset();
}

std::string FakePool::line(uint32_t slot) const {
  return addressAt(slot).String() + " " + names_.at(slot) + "\n";
}

}  // namespace fenwa::proxy
