#include "state/list_journal.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>

#include "base/file_bytes.h"
#include "base/framed_records.h"
#include "state/list_changes.h"
#include "state/recorder_state.h"

namespace rec {
namespace fs = std::filesystem;

namespace {

std::string entriesText(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

// Records gathered into writes of about a megabyte: a rewrite of a long list would
// otherwise make a call per entry.
class BatchWriter {
 public:
  explicit BatchWriter(JournalFile& file) : file_(file) {}
  // The first piece is copied; the others are entries' texts, which the snapshot keeps.
  void record(const std::vector<std::string_view>& payload) {
    headers_.push_back(frameHeader(payload));
    pieces_.push_back(headers_.back());
    for (std::size_t i = 0; i < payload.size(); ++i) {
      if (i == 0) {
        headers_.emplace_back(payload[0]);
        pieces_.push_back(headers_.back());
      } else {
        pieces_.push_back(payload[i]);
      }
      bytes_ += payload[i].size();
    }
    if (bytes_ > (1u << 20)) flush();
  }
  void raw(std::string_view bytes) {
    pieces_.push_back(bytes);
    bytes_ += bytes.size();
  }
  void flush() {
    if (!pieces_.empty()) file_.append(pieces_);
    pieces_.clear();
    headers_.clear();
    bytes_ = 0;
  }

 private:
  JournalFile& file_;
  std::deque<std::string> headers_;  // the pieces point into them
  std::vector<std::string_view> pieces_;
  std::size_t bytes_ = 0;
};

}  // namespace

ListJournal::ListJournal(RecorderState& state, JournalFiles& files, Console& console, std::string path)
    : ListJournal(state, files, console, std::move(path), Tuning{}) {}

ListJournal::ListJournal(RecorderState& state, JournalFiles& files, Console& console, std::string path, Tuning tuning)
    : state_(state), files_(files), console_(console), path_(std::move(path)), tuning_(tuning) {}

ListJournal::~ListJournal() {
  {
    std::lock_guard<std::mutex> lock(workMutex_);
    stop_ = true;
  }
  wake_.notify_all();
  settled_.notify_all();
  if (worker_.joinable()) worker_.join();
  if (state_.journal == this) state_.journal = nullptr;
  try {
    if (file_) file_->sync();
  } catch (...) {
  }
}

void ListJournal::openFresh() {
  auto file = files_.open(path_, JournalFiles::Open::fresh);
  file->append({kFramedFileHead});
  file->sync();
  compactedBytes_ = file->size();
  file_ = std::move(file);
}

void ListJournal::restore() {
  const fs::path path = pathFromUtf8Text(path_);
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  const bool found = fs::exists(status);
  std::string bytes;
  std::string unreadable;
  FramedRecords records;
  if (found) {
    try {
      if (fs::is_symlink(status)) throw std::runtime_error("a link, not the journal itself");
      bytes = readFileBytes(path_);
      records = readFramedRecords(bytes);
    } catch (const std::exception& e) {
      unreadable = e.what();
    }
  }
  bool useJournal = true;
  if (!unreadable.empty()) {
    // Kept for whoever wants to look into it; the list starts empty.
    std::string aside = path_ + ".unreadable";
    for (int n = 2; fs::exists(fs::symlink_status(pathFromUtf8Text(aside), ec)) && n < 1000; ++n)
      aside = path_ + ".unreadable-" + std::to_string(n);
    fs::rename(path, pathFromUtf8Text(aside), ec);
    if (ec) {
      console_.line(path_ + " cannot be read (" + unreadable + ") nor renamed aside (" + ec.message() +
                    "): the recording is kept in memory only");
      useJournal = false;
      ok_ = false;
    } else {
      console_.line(path_ + " cannot be read (" + unreadable + "): renamed to " + aside +
                    "; the list starts empty");
    }
    records = {};
    bytes.clear();
  }
  std::size_t good = records.goodLength;
  for (const auto payload : records.payloads) {
    try {
      replayRecord(state_, payload);
    } catch (const std::exception&) {
      good = static_cast<std::size_t>(payload.data() - bytes.data()) - kFrameHeaderSize;
      break;
    }
  }
  state_.restored = state_.clicks.size();
  state_.journal = this;
  if (!useJournal) {
    // The file there is kept as it is: nothing is written, and the page warns for good.
    disabled_ = true;
    behind_ = true;
    return;
  }
  if (found && unreadable.empty()) {
    if (good < bytes.size()) {
      console_.line(path_ + ": a damaged tail from byte " + std::to_string(good) + " on was dropped; " +
                    entriesText(state_.restored) + " restored");
    } else {
      console_.line(path_ + ": " + entriesText(state_.restored) + " restored");
    }
  }
  try {
    if (!found || !unreadable.empty() || good < kFramedFileHead.size()) {
      openFresh();
    } else {
      if (good < bytes.size()) fs::resize_file(path, good);
      file_ = files_.open(path_, JournalFiles::Open::append);
      if (file_->size() != good) throw std::runtime_error("it changed while it was read");
      compactedBytes_ = good;
    }
  } catch (const std::exception& e) {
    file_.reset();
    fail(e.what());
  }
  bytes = {};
  worker_ = std::thread([this] { run(); });
}

void ListJournal::fail(const std::string& why) {
  behind_ = true;
  if (ok_.exchange(false)) {
    console_.line(path_ + " cannot be written (" + why + "): the recording goes on in memory");
  }
  scheduleRetry();
}

void ListJournal::scheduleRetry() {
  if (disabled_) return;
  {
    std::lock_guard<std::mutex> lock(workMutex_);
    if (retryDue_) return;
    retryDue_ = true;
    // Twice as long after each failure, up to a minute: a rewrite of a long list is dear.
    if (retryDelay_.count() == 0) retryDelay_ = tuning_.retryAfter;
    retryAt_ = std::chrono::steady_clock::now() + retryDelay_;
    retryDelay_ = std::min<std::chrono::milliseconds>(retryDelay_ * 2, std::max(tuning_.retryAfter, std::chrono::milliseconds(60000)));
  }
  wake_.notify_one();
}

void ListJournal::keep(const std::vector<std::string_view>& payload, bool addsEntry) noexcept {
  try {
    std::string header = frameHeader(payload);
    if (capturing_) {
      std::string copy = header;
      for (const auto piece : payload) copy.append(piece);
      tail_.push_back(std::move(copy));
    }
    if (behind_ || !file_) return;
    std::vector<std::string_view> pieces;
    pieces.reserve(payload.size() + 1);
    pieces.push_back(header);
    std::size_t bytes = header.size();
    for (const auto piece : payload) {
      pieces.push_back(piece);
      bytes += piece.size();
    }
    file_->append(pieces);
    if (addsEntry) appendedBytes_ += bytes;
    const std::uint64_t live = compactedBytes_ + appendedBytes_;
    const std::uint64_t other = file_->size() - live;
    const bool compact = other > tuning_.compactFloor && other > 2 * live;
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(workMutex_);
      if (!syncDue_) {
        syncDue_ = true;
        syncAt_ = std::chrono::steady_clock::now() + tuning_.syncAfter;
        wake = true;
      }
      if (compact && !compactDue_) compactDue_ = wake = true;
    }
    if (wake) wake_.notify_one();
  } catch (const std::exception& e) {
    fail(e.what());
  } catch (...) {
    fail("the write failed");
  }
}

void ListJournal::settle(bool compactToo) {
  std::unique_lock<std::mutex> lock(workMutex_);
  if (!worker_.joinable()) return;
  settleAsked_ = true;
  if (compactToo) compactDue_ = true;
  const std::uint64_t round = settleRounds_;
  wake_.notify_one();
  settled_.wait(lock, [&] { return settleRounds_ > round || stop_; });
}

void ListJournal::run() noexcept {
  std::unique_lock<std::mutex> lock(workMutex_);
  while (!stop_) {
    const auto now = std::chrono::steady_clock::now();
    const bool settling = settleAsked_;
    const bool sync = syncDue_ && (settling || now >= syncAt_);
    // After a failure only the retry's time counts, so that a full disk is not tried at
    // every change.
    const bool compact = retryDue_ ? (settling || now >= retryAt_) : compactDue_;
    if (!sync && !compact && !settling) {
      auto until = std::chrono::steady_clock::time_point::max();
      if (syncDue_) until = syncAt_;
      if (retryDue_ && retryAt_ < until) until = retryAt_;
      if (until == std::chrono::steady_clock::time_point::max()) {
        wake_.wait(lock);
      } else {
        wake_.wait_until(lock, until);
      }
      continue;
    }
    if (sync) syncDue_ = false;
    if (compact) compactDue_ = retryDue_ = false;
    lock.unlock();
    if (compact) {
      try {
        this->compact();
      } catch (...) {
      }
    }
    if (sync) {
      std::shared_ptr<JournalFile> file;
      {
        std::lock_guard<std::mutex> guard(fileMutex_);
        file = file_;
      }
      try {
        if (file) file->sync();
      } catch (...) {
        // The records are with the system; the next sync tries again.
      }
    }
    lock.lock();
    if (settling) {
      settleAsked_ = false;
      ++settleRounds_;
      settled_.notify_all();
    }
  }
}

// The journal written anew from the list and its history, in a file beside it that then
// takes its place; the records kept meanwhile follow in it. On a full disk the old
// journal stays as it was.
void ListJournal::compact() {
  ListSnapshot snapshot;
  {
    ListTurn turn(state_.list_turn);
    snapshot = snapshotList(state_);
    capturing_ = true;
    tail_.clear();
  }
  const std::string temporary = path_ + ".new";
  try {
    std::shared_ptr<JournalFile> file = files_.open(temporary, JournalFiles::Open::fresh);
    std::uint64_t appended = 0;
    {
      BatchWriter writer(*file);
      writer.raw(kFramedFileHead);
      writeSnapshotRecords(snapshot, [&](const std::vector<std::string_view>& payload, bool) {
        writer.record(payload);
      });
      writer.flush();
    }
    file->sync();
    snapshot = {};
    {
      ListTurn turn(state_.list_turn);
      capturing_ = false;
      for (const auto& record : tail_) file->append({record});
      tail_.clear();
      // Windows renames over a file only once nobody holds it open.
      std::shared_ptr<JournalFile> old;
      {
        std::lock_guard<std::mutex> guard(fileMutex_);
        old.swap(file_);
      }
      old.reset();
      try {
        files_.replace(temporary, path_);
      } catch (const std::exception& e) {
        // The old journal goes on as it was.
        try {
          std::shared_ptr<JournalFile> back = files_.open(path_, JournalFiles::Open::append);
          std::lock_guard<std::mutex> guard(fileMutex_);
          file_ = std::move(back);
        } catch (const std::exception& reopen) {
          fail(reopen.what());
        }
        throw;
      }
      compactedBytes_ = file->size();
      appendedBytes_ = appended;
      {
        std::lock_guard<std::mutex> guard(fileMutex_);
        file_ = std::move(file);
      }
      behind_ = false;
    }
    {
      std::lock_guard<std::mutex> lock(workMutex_);
      retryDelay_ = std::chrono::milliseconds(0);
    }
    if (!ok_.exchange(true)) console_.line(path_ + " is written again");
  } catch (const std::exception&) {
    {
      ListTurn turn(state_.list_turn);
      capturing_ = false;
      tail_.clear();
    }
    std::error_code ec;
    fs::remove(pathFromUtf8Text(temporary), ec);
    scheduleRetry();
  }
}

}  // namespace rec
