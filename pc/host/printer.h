// The parallel printer ports behind the BIOS printer service.
#pragma once

#include <cstddef>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/core/types.h"

namespace pc {

// The status byte the BIOS printer service gives back, as the PC defines it.
namespace printer_status {
constexpr byte time_out = 0x01;
constexpr byte io_error = 0x08;
constexpr byte selected = 0x10;
constexpr byte out_of_paper = 0x20;
constexpr byte acknowledge = 0x40;
constexpr byte not_busy = 0x80;

constexpr byte ready = selected | not_busy;
// What a port that is not there, or cannot be reached, answers at once.
constexpr byte absent = time_out | io_error;
}  // namespace printer_status

// The printers behind the service: one request, one character, one status.
class Printers {
 public:
  virtual ~Printers() = default;
  virtual byte print(word printer, byte character) = 0;
};

// The host's printers: printer 0 is the file or device named by a setting,
// opened at its first request and written a byte at a time; every other
// printer number, 1 and 2 included, is an absent port. A path under /dev/
// names a device, which must exist; any other path names a file, appended
// to and made when missing.
//
// A port that takes bytes slowly (a busy printer, a pipe with a slow reader)
// gets every byte in order: the request waits for the port up to the
// time-out, as a PC BIOS does. After a time-out the port counts as not
// ready: each following request answers time-out at once while the port
// stays unwritable (looked at without waiting), so that a dead port costs
// one time-out a run. A file or device that cannot be opened, or whose
// reader is gone, answers every request with printer_status::absent at once.
class HostPrinters final : public Printers {
 public:
  HostPrinters(std::string lpt1_path, std::uint64_t timeout_seconds)
      : path_(std::move(lpt1_path)), timeout_ms_(clamp_ms(timeout_seconds)) {}
  ~HostPrinters() override;
  HostPrinters(const HostPrinters&) = delete;
  HostPrinters& operator=(const HostPrinters&) = delete;

  byte print(word printer, byte character) override;

 private:
  static int clamp_ms(std::uint64_t seconds) { return seconds > 2'000'000 ? 2'000'000'000 : static_cast<int>(seconds * 1000); }
  std::string path_;
  int timeout_ms_;
  int fd_ = -1;
  bool open_failed_ = false;
  bool not_ready_ = false;  // the last wait ran out
};

struct PrintRequest {
  byte character;
  word printer;
  bool operator==(const PrintRequest&) const = default;
};

// Records every request, for tests, and answers with the status the test
// scripts: by default printer 0 is ready and the others absent.
class CapturedPrinters final : public Printers {
 public:
  using StatusScript = std::function<byte(std::size_t request_index, word printer)>;

  byte print(word printer, byte character) override;
  void script(StatusScript s) { script_ = std::move(s); }
  const std::vector<PrintRequest>& requests() const { return requests_; }
  std::vector<byte> bytes_for(word printer) const;

 private:
  std::vector<PrintRequest> requests_;
  StatusScript script_ = [](std::size_t, word printer) {
    return printer == 0 ? printer_status::ready : printer_status::absent;
  };
};

}  // namespace pc
