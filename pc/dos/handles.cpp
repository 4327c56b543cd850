#include "pc/dos/handles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "pc/host/clock.h"
#include "pc/host/file_io.h"

namespace pc {

void FileBuffers::hold(HostFile* f) {
  if (f->held_) return;
  held_.push_back(f);
  f->held_ = true;
}

void FileBuffers::release(HostFile* f) {
  if (!f->held_) return;
  held_.erase(std::find(held_.begin(), held_.end(), f));
  f->held_ = false;
}

void FileBuffers::note_waiting() {
  if (waiting_since_ < 0) waiting_since_ = steady_milliseconds();
}

void FileBuffers::flush_when_due() {
  if (waiting_since_ >= 0 && steady_milliseconds() - waiting_since_ >= longest_wait_ms) flush_all();
}

void FileBuffers::flush_all() {
  // Each flush takes its file off the list.
  while (!held_.empty()) held_.back()->flush();
  waiting_since_ = -1;
}

void FileBuffers::flush_others(const HostFile* keep) {
  if (held_.empty() || (held_.size() == 1 && held_.front() == keep)) return;
  std::vector<HostFile*> others;
  for (HostFile* f : held_)
    if (f != keep) others.push_back(f);
  for (HostFile* f : others) f->flush();
}

HostFile::~HostFile() {
  if (fd_ < 0) return;
  flush();
  if (drive_) drive_->closed(fd_);
  ::close(fd_);
}

HostFile::HostFile(HostFile&& other) noexcept
    : position(other.position), fd_(other.fd_), access_(other.access_), drive_(other.drive_), buffers_(other.buffers_) {
  // Moved only as it is opened, before it holds anything.
  other.flush();
  other.fd_ = -1;
}

std::size_t HostFile::write_through(std::uint64_t at, std::span<const byte> data) {
  const std::size_t done = write_fully(fd_, at, data);
  ++buffers_->generation_;
  if (done && drive_) drive_->modified(fd_);  // a file to back up, or to write back to its image
  return done;
}

bool HostFile::flush() {
  bool ok = true;
  if (!waiting_.empty()) {
    ok = write_through(waiting_at_, waiting_) == waiting_.size();
    waiting_.clear();
  }
  forget();
  buffers_->release(this);
  return ok;
}

std::uint64_t HostFile::size() {
  buffers_->flush_others(this);
  refresh();
  if (!size_) {
    struct stat st{};
    size_ = fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    seen_ = buffers_->generation_;
    buffers_->hold(this);
  }
  const std::uint64_t s = *size_;
  return waiting_.empty() ? s : std::max<std::uint64_t>(s, waiting_at_ + waiting_.size());
}

std::optional<std::size_t> HostFile::read(std::span<byte> out) {
  buffers_->flush_others(this);
  if (!waiting_.empty()) flush();  // the bytes written first, then read back from the host
  refresh();
  std::size_t done = 0;
  while (done < out.size()) {
    const std::uint64_t at = std::uint64_t{position} + done;
    if (at >= ahead_at_ && at < ahead_at_ + ahead_.size()) {
      const std::size_t n = std::min<std::size_t>(out.size() - done, static_cast<std::size_t>(ahead_at_ + ahead_.size() - at));
      std::memcpy(out.data() + done, ahead_.data() + (at - ahead_at_), n);
      done += n;
      continue;
    }
    bool refused = false;
    if (out.size() - done >= buffer_size) {
      done += read_fully(fd_, at, out.subspan(done), &refused);
      if (refused && done == 0) return std::nullopt;
      break;
    }
    ahead_.resize(buffer_size);
    ahead_.resize(read_fully(fd_, at, ahead_, &refused));
    if (refused && ahead_.empty() && done == 0) return std::nullopt;
    ahead_at_ = at;
    seen_ = buffers_->generation_;
    buffers_->hold(this);
    if (ahead_.empty()) break;  // the end of the file
  }
  position += static_cast<dword>(done);
  return done;
}

std::size_t HostFile::write(std::span<const byte> data) {
  if (data.empty()) return 0;
  const std::uint64_t at = position;
  buffers_->flush_others(this);
  refresh();
  std::optional<std::uint64_t> known = size_;
  ahead_.clear();
  const bool follows = !waiting_.empty() && at == waiting_at_ + waiting_.size();
  if (!waiting_.empty() && (!follows || waiting_.size() + data.size() > buffer_size)) {
    const std::uint64_t end = waiting_at_ + waiting_.size();
    write_through(waiting_at_, waiting_);
    waiting_.clear();
    if (known) known = std::max(*known, end);
  }
  std::size_t n = data.size();
  if (data.size() >= buffer_size) {
    n = write_through(at, data);
    if (known && n) known = std::max(*known, at + n);
  } else {
    if (waiting_.empty()) waiting_at_ = at;
    waiting_.insert(waiting_.end(), data.begin(), data.end());
    buffers_->note_waiting();
  }
  // The host's size as it now stands, the waiting bytes apart.
  size_ = known;
  seen_ = buffers_->generation_;
  buffers_->hold(this);
  position += static_cast<dword>(n);
  return n;
}

HandleTable::HandleTable(bool input_redirected, bool output_redirected) {
  // Input, output and error share the console's entry, as DOS's do; a
  // redirected one has its file's entry instead.
  auto console = std::make_shared<OpenFile>(CharacterDevice::console);
  slots_[handle::standard_input] =
      input_redirected ? std::make_shared<OpenFile>(StandardStream{StandardStream::input}) : console;
  slots_[handle::standard_output] =
      output_redirected ? std::make_shared<OpenFile>(StandardStream{StandardStream::output}) : console;
  slots_[handle::standard_error] = console;
  slots_[handle::standard_aux] = std::make_shared<OpenFile>(CharacterDevice::aux);
  slots_[handle::standard_printer] = std::make_shared<OpenFile>(CharacterDevice::printer);
}

DosResult<word> HandleTable::add(std::shared_ptr<OpenFile> file) {
  for (word h = 0; h < slots_.size(); ++h) {
    if (!slots_[h]) {
      slots_[h] = std::move(file);
      return h;
    }
  }
  return DosError::too_many_open_files;
}

DosResult<word> HandleTable::add(HostFile file) { return add(std::make_shared<OpenFile>(std::move(file))); }

DosResult<word> HandleTable::add(CharacterDevice device) { return add(std::make_shared<OpenFile>(device)); }

DosResult<word> HandleTable::add(ResidentFile file) { return add(std::make_shared<OpenFile>(std::move(file))); }

OpenFile* HandleTable::find(word h) {
  if (h >= slots_.size() || !slots_[h]) return nullptr;
  return slots_[h].get();
}

bool HandleTable::close(word h) {
  if (!find(h)) return false;
  slots_[h].reset();
  return true;
}

DosResult<word> HandleTable::duplicate(word h) {
  if (!find(h)) return DosError::invalid_handle;
  return add(slots_[h]);
}

DosResult<word> HandleTable::force_duplicate(word from, word to) {
  if (!find(from) || to >= slots_.size()) return DosError::invalid_handle;
  slots_[to] = slots_[from];
  return 0;
}

void HandleTable::keep_inherited() {
  for (auto& slot : slots_)
    if (slot && !slot->inherited) slot.reset();
}

DosResult<word> HandleTable::set_size(word count) {
  if (count > most_handles) return DosError::too_many_open_files;
  std::size_t size = std::max<std::size_t>(count, handle_table_size);
  for (std::size_t h = size; h < slots_.size(); ++h)
    if (slots_[h]) return DosError::too_many_open_files;
  slots_.resize(size);
  return 0;
}

}  // namespace pc
