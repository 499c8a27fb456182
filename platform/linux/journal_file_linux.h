#pragma once
#include "platform/journal_file.h"

namespace rec {

class LinuxJournalFiles final : public JournalFiles {
 public:
  std::unique_ptr<JournalFile> open(const std::string& path, Open how) override;
  void replace(const std::string& from, const std::string& to) override;
};

}  // namespace rec
