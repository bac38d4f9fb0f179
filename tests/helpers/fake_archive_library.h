// SPDX-License-Identifier: GPL-2.0-or-later
// An archive library for tests that counts how often it is asked for, and
// either hands out the real library or is missing, as on a host without
// the package, refusing with the reason it was given.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/archive_library.h"

namespace kestro::testing {

class FakeArchiveLibrary final : public platform::ArchiveLibrary {
 public:
  FakeArchiveLibrary() = default;
  explicit FakeArchiveLibrary(std::string missing) : missing_(std::move(missing)) {}

  platform::StreamStatus Load(const platform::ArchiveFunctions*& functions) override {
    ++loads_;
    if (missing_) return platform::StreamStatus::Failed(*missing_);
    return real_.Load(functions);
  }

  int loads() const { return loads_; }

 private:
  std::optional<std::string> missing_;
  platform::DynamicArchiveLibrary real_;
  int loads_ = 0;
};

}  // namespace kestro::testing
