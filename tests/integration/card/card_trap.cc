// The card's port instructions, trapped and run against the simulated board,
// so that `zazod --board isa` runs its real port path on a machine without
// the card. Loaded into zazod with LD_PRELOAD; never into anything else.
//
// - ioperm succeeds without granting anything: the process never gets real
//   port access, so every in and out instruction faults (SIGSEGV). The real
//   ioperm and iopl system calls are blocked outright (seccomp) before
//   zazod's main runs, so no path can open a real port either.
// - The fault handler decodes the instruction at the faulting address (in
//   and out of a byte, through DX or an immediate port), checks it, runs it
//   against the simulated board and steps past it.
// - Checks: the port lies inside the card's four ports, and the thread
//   holds a grant for it (ioperm on that thread, or on the thread that
//   created it before it was created, as the kernel passes port permissions
//   on). SIGSEGV is never blocked on any thread, so the handler always runs.
//   Anything else (another port, a wider access, a string instruction,
//   an ioperm beyond the card) ends the process at once with exit status 86
//   and a line on stderr starting "card trap:".
//
// Environment:
//   ZAZO_CARD_TRAP_BASE     the card's base port in hex (default 3E0)
//   ZAZO_CARD_TRAP_PORT_A   file that receives Port A's bytes (optional)
//   ZAZO_CARD_TRAP_PORT_B   the same for Port B
//   ZAZO_CARD_TRAP_LATCH    file that holds the last byte written to the latch,
//                           as "NNN\n", rewritten at every write: like the
//                           card's own latch it keeps its value when the
//                           process dies, so a process that runs later (a
//                           zazod --relays-off after a SIGKILL) finds it
//   ZAZO_CARD_TRAP_REPORT   file that receives, at exit, one line of counts:
//                           "ins=N outs=N grants=N threads=N latch=N" (latch: the
//                           last byte written to the latch, -1 if none)
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/clock.h"
#include "sim/byte_sink.h"
#include "sim/simulated_board.h"
#include "sim/simulated_serial.h"

namespace {

constexpr int kViolationExit = 86;
constexpr unsigned kCardPorts = 4;

[[noreturn]] void Violation(const char* what, unsigned port) {
  char line[200];
  const int n = std::snprintf(line, sizeof line, "card trap: %s (port 0x%X)\n", what, port);
  if (n > 0) (void)!::write(2, line, static_cast<std::size_t>(n));
  ::_exit(kViolationExit);
}

class SteadyClock : public zazo::Clock {
 public:
  std::int64_t NowMicros() const override {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
  }
};

// Every byte a UART sends, as it is, to a file.
class FileSink : public zazo::sim::ByteSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  void Transmit(int, std::uint8_t byte, const zazo::sim::LineSettings&) override {
    while (::write(fd_, &byte, 1) < 0 && errno == EINTR) {
    }
  }

 private:
  int fd_;
};

// The emulated card. One lock keeps the board to one instruction at a time
// (the faults come from the driver's thread and the timer thread).
struct Card {
  std::uint16_t base = 0x3E0;
  SteadyClock clock;
  zazo::sim::SimulatedSerial serial{nullptr};  // instant: each byte goes out as written
  zazo::sim::SimulatedBoard board{clock, &serial, 0x3E0};
  FileSink* sinks[2] = {nullptr, nullptr};
  int latch_file = -1;  // ZAZO_CARD_TRAP_LATCH, or -1
  std::mutex lock;
  std::atomic<long> ins{0}, outs{0}, grants{0}, threads{0};
  int latch = -1;  // the last value written to the latch (base + 0), -1 before any
};
Card* card = nullptr;

// The ports this thread may reach: what ioperm granted on it, and what it
// inherited from the thread that created it.
thread_local std::bitset<65536> granted;

bool IsCardPort(unsigned port) { return port >= card->base && port < card->base + kCardPorts; }

std::uint8_t In(unsigned port) {
  if (!IsCardPort(port)) Violation("in from a port outside the card", port);
  if (!granted.test(port)) Violation("in on a thread without a grant", port);
  std::lock_guard<std::mutex> hold(card->lock);
  card->ins.fetch_add(1, std::memory_order_relaxed);
  return card->board.ReadPort(static_cast<std::uint16_t>(port));
}

void Out(unsigned port, std::uint8_t value) {
  if (!IsCardPort(port)) Violation("out to a port outside the card", port);
  if (!granted.test(port)) Violation("out on a thread without a grant", port);
  std::lock_guard<std::mutex> hold(card->lock);
  card->outs.fetch_add(1, std::memory_order_relaxed);
  if (port == card->base) {
    card->latch = value;
    if (card->latch_file >= 0) {
      char text[8];
      std::snprintf(text, sizeof text, "%3u\n", static_cast<unsigned>(value));
      (void)!::pwrite(card->latch_file, text, 4, 0);
    }
  }
  card->board.WritePort(static_cast<std::uint16_t>(port), value);
}

// Not a port instruction: a crash of zazod's own, which gets its default
// action (and its core dump) once the handler returns.
void RestoreDefault(int signal_number, const void* address, const siginfo_t* info) {
  char line[160];
  const int n = std::snprintf(line, sizeof line,
                              "card trap: signal %d (code %d) at %p, address %p: not a port "
                              "instruction\n",
                              signal_number, info->si_code, address, info->si_addr);
  if (n > 0) (void)!::write(2, line, static_cast<std::size_t>(n));
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  ::sigaction(signal_number, &sa, nullptr);
}

// A port instruction without permission raises a general-protection fault,
// which the kernel reports as SIGSEGV with SI_KERNEL. Anything else is a real
// crash: the default action is put back and the instruction runs again.
void OnFault(int signal_number, siginfo_t* info, void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  greg_t* regs = uc->uc_mcontext.gregs;
  const auto* ip = reinterpret_cast<const unsigned char*>(regs[REG_RIP]);
  if (info->si_code != SI_KERNEL || ip == nullptr) {
    RestoreDefault(signal_number, ip, info);
    return;
  }
  std::size_t at = 0;
  bool wide = false;
  for (;; ++at) {
    const unsigned char b = ip[at];
    if (b == 0x66) {
      wide = true;
    } else if (!(b >= 0x40 && b <= 0x4F) && b != 0xF2 && b != 0xF3) {
      break;  // no operand-size, REX or repeat prefix
    }
  }
  const unsigned char op = ip[at];
  const unsigned dx = static_cast<unsigned>(regs[REG_RDX]) & 0xFFFF;
  unsigned port = 0;
  std::size_t length = at + 1;
  switch (op) {
    case 0xE4:
    case 0xE5:
    case 0xE6:
    case 0xE7:
      port = ip[at + 1];
      length = at + 2;
      break;
    case 0xEC:
    case 0xED:
    case 0xEE:
    case 0xEF:
      port = dx;
      break;
    case 0x6C:
    case 0x6D:
    case 0x6E:
    case 0x6F:
      Violation("a string port instruction", dx);
    default:
      RestoreDefault(signal_number, ip, info);
      return;
  }
  if (wide || (op & 1) != 0) Violation("a port access wider than a byte", port);
  if (op == 0xE4 || op == 0xEC) {
    const std::uint8_t value = In(port);
    regs[REG_RAX] =
        static_cast<greg_t>((static_cast<std::uint64_t>(regs[REG_RAX]) & ~0xFFull) | value);
  } else {
    Out(port, static_cast<std::uint8_t>(regs[REG_RAX] & 0xFF));
  }
  regs[REG_RIP] += static_cast<greg_t>(length);
}

// Makes the real ioperm and iopl system calls fail, whoever makes them.
void BlockRealPortAccess() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ioperm, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_iopl, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    std::perror("card trap: cannot block the real ioperm and iopl");
    ::_exit(kViolationExit);
  }
}

int OpenSink(const char* variable) {
  const char* path = std::getenv(variable);
  if (path == nullptr || *path == '\0') return -1;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror(path);
    ::_exit(kViolationExit);
  }
  return fd;
}

__attribute__((constructor)) void StartTrap() {
  BlockRealPortAccess();
  card = new Card;
  if (const char* base = std::getenv("ZAZO_CARD_TRAP_BASE")) {
    card->base = static_cast<std::uint16_t>(std::strtoul(base, nullptr, 16));
    card->board.~SimulatedBoard();
    new (&card->board) zazo::sim::SimulatedBoard(card->clock, &card->serial, card->base);
  }
  if (const char* path = std::getenv("ZAZO_CARD_TRAP_LATCH"); path != nullptr && *path != '\0') {
    card->latch_file = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (card->latch_file < 0) {
      std::perror(path);
      ::_exit(kViolationExit);
    }
  }
  const char* ports[2] = {"ZAZO_CARD_TRAP_PORT_A", "ZAZO_CARD_TRAP_PORT_B"};
  for (int i = 0; i < 2; ++i) {
    const int fd = OpenSink(ports[i]);
    if (fd < 0) continue;
    card->sinks[i] = new FileSink(fd);
    card->serial.SetSink(i, card->sinks[i]);
  }
  struct sigaction sa {};
  sa.sa_sigaction = OnFault;
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGSEGV, &sa, nullptr);
}

__attribute__((destructor)) void Report() {
  const char* path = std::getenv("ZAZO_CARD_TRAP_REPORT");
  if (card == nullptr || path == nullptr || *path == '\0') return;
  if (FILE* f = std::fopen(path, "w")) {
    std::lock_guard<std::mutex> hold(card->lock);
    std::fprintf(f, "ins=%ld outs=%ld grants=%ld threads=%ld latch=%d\n", card->ins.load(),
                 card->outs.load(), card->grants.load(), card->threads.load(), card->latch);
    std::fclose(f);
  }
}

// What a new thread starts with: the creator's grants.
struct Start {
  void* (*routine)(void*);
  void* argument;
  std::bitset<65536> grants;
};

void* StartThread(void* raw) {
  Start start = *static_cast<Start*>(raw);
  delete static_cast<Start*>(raw);
  granted = start.grants;
  return start.routine(start.argument);
}

}  // namespace

extern "C" {

int ioperm(unsigned long from, unsigned long count, int turn_on) {
  if (from + count > 0x10000 || from + count < from) {
    errno = EINVAL;
    return -1;
  }
  for (unsigned long port = from; port < from + count; ++port) {
    if (turn_on != 0 && !IsCardPort(static_cast<unsigned>(port))) {
      Violation("ioperm asked for a port outside the card", static_cast<unsigned>(port));
    }
    granted.set(port, turn_on != 0);
  }
  if (turn_on != 0) card->grants.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

// A thread that blocks SIGSEGV cannot run the handler: the kernel would end
// the process at the first trapped instruction. zazod's threads block every
// signal they do not wait for, so SIGSEGV is kept out of each mask.
int pthread_sigmask(int how, const sigset_t* set, sigset_t* old) {
  using Mask = int (*)(int, const sigset_t*, sigset_t*);
  static const Mask real = reinterpret_cast<Mask>(::dlsym(RTLD_NEXT, "pthread_sigmask"));
  if (set == nullptr || how == SIG_UNBLOCK) return real(how, set, old);
  sigset_t kept = *set;
  sigdelset(&kept, SIGSEGV);
  return real(how, &kept, old);
}

int sigprocmask(int how, const sigset_t* set, sigset_t* old) {
  const int error = pthread_sigmask(how, set, old);
  if (error == 0) return 0;
  errno = error;
  return -1;
}

int iopl(int) {
  errno = EPERM;
  return -1;
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*),
                   void* argument) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
  auto* start = new Start{routine, argument, granted};
  card->threads.fetch_add(1, std::memory_order_relaxed);
  const int result = real(thread, attr, StartThread, start);
  if (result != 0) delete start;
  return result;
}

}  // extern "C"
