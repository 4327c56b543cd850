// dosrun's engine: the i8086 interpreter, with the model's service entries
// as its service area.
#include "i8086/cpu.h"

#include "dosrun/cpu.h"
#include "pc/core/vector_table.h"

namespace dosrun {

namespace {

static_assert(pc::memory_size == i8086::memory_size);

class I8086Cpu final : public Cpu, private i8086::Host {
 public:
  explicit I8086Cpu(pc::Memory& memory) : memory_(memory), cpu_(memory.host_bytes()) {
    static_assert(pc::Memory::host_size() == pc::memory_size + 0x10000);
    cpu_.set_service_area(pc::service_area_base, pc::service_area_size);
    cpu_.set_read_only(pc::service_area_base, pc::rom_size);
  }

  pc::Registers registers() const override {
    pc::Registers r;
    cpu_.registers_into(r);
    return r;
  }
  void set_registers(const pc::Registers& r) override { cpu_.set_registers_from(r); }

  CpuStop run(CpuClient& client, const CpuLimits& limits) override {
    client_ = &client;
    cpu_.watch_writes(limits.watch_writes);
    cpu_.set_strict(limits.strict);
    cpu_.set_exact(limits.exact);
    cpu_.reset_counts();
    i8086::Stop s = cpu_.run(*this, {limits.rounds, limits.until, limits.poll_every});
    client_ = nullptr;
    switch (s.kind) {
      case i8086::Stop::Kind::budget: return {CpuStop::Kind::budget, {}};
      case i8086::Stop::Kind::later_processor: return {CpuStop::Kind::later_processor, s.detail};
      case i8086::Stop::Kind::halted: return {CpuStop::Kind::halted, {}};
      case i8086::Stop::Kind::stopped: break;
    }
    return {CpuStop::Kind::stopped, {}};
  }

  // A 286 is a PC AT's, whose memory holds what lies past the megabyte; the
  // 8086 and 80186 wrap their addresses there themselves.
  void set_processor(i8086::Processor p) {
    cpu_.set_processor(p);
    if (p == i8086::Processor::i80286) memory_.hold_high_memory_area();
    cpu_.set_memory_past_megabyte(memory_.holds_high_memory_area());
  }
  void stop() override { cpu_.stop(); }
  void return_from_interrupt() override { cpu_.return_from_interrupt(); }
  void raise_interrupt(byte vector) override { cpu_.interrupt(vector); }
  CodeAddress instruction_start() const override { return {cpu_.instruction_cs(), cpu_.instruction_ip()}; }
  std::uint64_t instructions() const override { return cpu_.instructions(); }
  std::uint64_t rounds() const override { return cpu_.rounds(); }
  void charge_rounds(std::uint64_t n) override { cpu_.add_rounds(n); }
  void add_clocks(std::uint64_t n) override { cpu_.add_clocks(n); }
  std::uint64_t clocks() const override { return cpu_.clocks(); }
  void set_alarm(std::optional<std::uint64_t> at) override { cpu_.set_alarm(at.value_or(i8086::Cpu::never)); }
  void set_interrupt_request(bool raised) override { cpu_.set_interrupt_request(raised); }

 private:
  void service(word entry) override { client_->service(static_cast<byte>(entry)); }
  bool serves_at_once(word entry) override { return client_->serves_at_once(static_cast<byte>(entry)); }
  void service_at_once(word entry) override { client_->service_at_once(static_cast<byte>(entry)); }
  // A write past the megabyte while the A20 line is off lands at its start.
  void written(linear address, word size) override {
    if (address >= pc::memory_size && !memory_.a20()) address -= pc::memory_size;
    client_->memory_write(address, size);
  }
  byte in(word port) override { return client_->port_in(port); }
  void out(word port, byte value) override { client_->port_out(port, value); }
  void poll() override { client_->poll(); }
  void clock_reached() override { client_->clock_reached(); }
  byte acknowledge_interrupt() override { return client_->acknowledge_interrupt(); }

  pc::Memory& memory_;
  i8086::Cpu cpu_;
  CpuClient* client_ = nullptr;
};

}  // namespace

std::unique_ptr<Cpu> make_i8086_cpu(pc::Memory& memory, unsigned processor) {
  auto cpu = std::make_unique<I8086Cpu>(memory);
  cpu->set_processor(processor == 286   ? i8086::Processor::i80286
                     : processor == 186 ? i8086::Processor::i80186
                                        : i8086::Processor::i8086);
  return cpu;
}

}  // namespace dosrun
