// The 8086 engine over Debian's libunicorn, in 16-bit real mode.
#include <unicorn/unicorn.h>

#include <array>
#include <stdexcept>

#include "dosrun/cpu.h"

namespace dosrun {

namespace {

constexpr std::array<int, 14> register_ids{
    UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX, UC_X86_REG_SI, UC_X86_REG_DI, UC_X86_REG_BP,
    UC_X86_REG_SP, UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS, UC_X86_REG_IP, UC_X86_REG_FLAGS,
};

// The real-mode address space ends at FFFF:FFFF, 64 KiB less 16 bytes past
// the megabyte; an 8086 wraps that area to the bottom of memory, so it is
// mapped onto the megabyte's first 64 KiB.
constexpr std::uint64_t wrap_area = pc::memory_size;
constexpr std::size_t wrap_size = 0x10000;

class UnicornCpu final : public Cpu {
 public:
  explicit UnicornCpu(pc::Memory& memory) {
    check(uc_open(UC_ARCH_X86, UC_MODE_16, &uc_), "open");
    check(uc_mem_map_ptr(uc_, 0, pc::Memory::host_size(), UC_PROT_ALL, memory.host_bytes()), "map memory");
    check(uc_mem_map_ptr(uc_, wrap_area, wrap_size, UC_PROT_ALL, memory.host_bytes()), "map the wrap area");
    check(uc_hook_add(uc_, &interrupt_hook_, UC_HOOK_INTR, reinterpret_cast<void*>(&on_interrupt), this, 1, 0),
          "hook interrupts");
  }
  ~UnicornCpu() override { uc_close(uc_); }

  pc::Registers registers() const override {
    std::array<int, 14> ids = register_ids;
    std::array<std::uint64_t, 14> values{};
    std::array<void*, 14> ptrs;
    for (std::size_t i = 0; i < ptrs.size(); ++i) ptrs[i] = &values[i];
    uc_reg_read_batch(uc_, ids.data(), ptrs.data(), static_cast<int>(ids.size()));
    pc::Registers r;
    word* fields[] = {&r.ax, &r.bx, &r.cx, &r.dx, &r.si, &r.di, &r.bp, &r.sp, &r.cs, &r.ds, &r.es, &r.ss, &r.ip, &r.flags};
    for (std::size_t i = 0; i < ids.size(); ++i) *fields[i] = static_cast<word>(values[i]);
    return r;
  }

  void set_registers(const pc::Registers& r) override {
    std::array<int, 14> ids = register_ids;
    std::array<std::uint64_t, 14> values{r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.bp, r.sp,
                                         r.cs, r.ds, r.es, r.ss, r.ip, r.flags};
    std::array<void*, 14> ptrs;
    for (std::size_t i = 0; i < ptrs.size(); ++i) ptrs[i] = &values[i];
    uc_reg_write_batch(uc_, ids.data(), ptrs.data(), static_cast<int>(ids.size()));
  }

  void watch(bool instructions, bool writes) override {
    set_hook(code_hook_, instructions, UC_HOOK_CODE, reinterpret_cast<void*>(&on_code));
    set_hook(write_hook_, writes, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&on_write));
  }

  CpuStop run(CpuClient& client, std::optional<linear> until) override {
    client_ = &client;
    stop_requested_ = false;
    pc::Registers r = registers();
    std::uint64_t begin = pc::to_linear(r.cs, r.ip);
    // Unicorn counts the start from CS: it sets IP to begin - CS * 16.
    uc_err e = uc_emu_start(uc_, begin, until.value_or(0xFFFFFFFF), 0, 0);
    client_ = nullptr;
    switch (e) {
      case UC_ERR_OK: {
        pc::Registers now = registers();
        bool at_until = until && pc::to_linear(now.cs, now.ip) == *until;
        if (stop_requested_ || at_until) return {CpuStop::Kind::stopped, {}};
        return {CpuStop::Kind::halted, {}};
      }
      case UC_ERR_INSN_INVALID:
        return {CpuStop::Kind::invalid_instruction, uc_strerror(e)};
      default:
        return {CpuStop::Kind::fault, uc_strerror(e)};
    }
  }

  void stop() override {
    stop_requested_ = true;
    uc_emu_stop(uc_);
  }

 private:
  static void check(uc_err e, const char* what) {
    if (e != UC_ERR_OK) throw std::runtime_error(std::string("the 8086 engine failed to ") + what + ": " + uc_strerror(e));
  }

  void set_hook(uc_hook& hook, bool on, int type, void* callback) {
    if (on && !hook) check(uc_hook_add(uc_, &hook, type, callback, this, 1, 0), "hook");
    if (!on && hook) {
      uc_hook_del(uc_, hook);
      hook = 0;
    }
  }

  static void on_interrupt(uc_engine*, std::uint32_t number, void* self) {
    auto* cpu = static_cast<UnicornCpu*>(self);
    if (cpu->client_) cpu->client_->interrupt(static_cast<byte>(number));
  }
  static void on_code(uc_engine*, std::uint64_t address, std::uint32_t size, void* self) {
    auto* cpu = static_cast<UnicornCpu*>(self);
    if (cpu->client_) cpu->client_->instruction(static_cast<linear>(address), static_cast<word>(size));
  }
  static bool on_write(uc_engine*, uc_mem_type, std::uint64_t address, int size, std::int64_t, void* self) {
    auto* cpu = static_cast<UnicornCpu*>(self);
    if (cpu->client_) cpu->client_->memory_write(static_cast<linear>(address), static_cast<word>(size));
    return true;
  }

  uc_engine* uc_ = nullptr;
  uc_hook interrupt_hook_ = 0;
  uc_hook code_hook_ = 0;
  uc_hook write_hook_ = 0;
  CpuClient* client_ = nullptr;
  bool stop_requested_ = false;
};

}  // namespace

std::unique_ptr<Cpu> make_unicorn_cpu(pc::Memory& memory) { return std::make_unique<UnicornCpu>(memory); }

}  // namespace dosrun
