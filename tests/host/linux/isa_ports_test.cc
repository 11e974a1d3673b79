// The real port backend with its kernel call and port instructions replaced:
// no test here ever opens or touches a real I/O port.
#include "host/linux/isa_ports.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace zazo {
namespace {

struct Event {
  char what;  // 'p' ioperm, 'i' inb, 'o' outb
  unsigned long a, b;
  int c;
  bool operator==(const Event&) const = default;
};
std::vector<Event> g_events;
int g_ioperm_result = 0;
int g_ioperm_errno = 0;

int FakeIoperm(unsigned long from, unsigned long count, int on) {
  g_events.push_back({'p', from, count, on});
  if (g_ioperm_result != 0) errno = g_ioperm_errno;
  return g_ioperm_result;
}
std::uint8_t FakeInb(std::uint16_t port) {
  g_events.push_back({'i', port, 0, 0});
  return static_cast<std::uint8_t>(port & 0xFF);
}
void FakeOutb(std::uint16_t port, std::uint8_t value) { g_events.push_back({'o', port, value, 0}); }

constexpr PortPrimitives kFake = {FakeIoperm, FakeInb, FakeOutb};

class IsaPortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_events.clear();
    g_ioperm_result = 0;
  }
};

TEST_F(IsaPortsTest, OpensExactlyTheFourPortsAndClosesThemAgain) {
  std::unique_ptr<IsaPorts> ports;
  ASSERT_TRUE(IsaPorts::Acquire(0x3E0, &ports, kFake).ok());
  EXPECT_EQ(g_events, (std::vector<Event>{{'p', 0x3E0, 4, 1}}));
  ports->WritePort(0x3E0, 0x05);
  EXPECT_EQ(ports->ReadPort(0x3E3), 0xE3);
  ports.reset();
  EXPECT_EQ(g_events,
            (std::vector<Event>{
                {'p', 0x3E0, 4, 1}, {'o', 0x3E0, 5, 0}, {'i', 0x3E3, 0, 0}, {'p', 0x3E0, 4, 0}}));
}

TEST_F(IsaPortsTest, RefusesEveryOtherPortBeforeTheProcessorSeesIt) {
  std::unique_ptr<IsaPorts> ports;
  ASSERT_TRUE(IsaPorts::Acquire(0x300, &ports, kFake).ok());
  g_events.clear();
  const std::uint16_t outside[] = {0x2FF, 0x304, 0x3E0, 0x0000, 0xFFFF, 0x80};
  for (std::uint16_t port : outside) {
    ports->WritePort(port, 0xAA);
    EXPECT_EQ(ports->ReadPort(port), 0xFF) << port;
  }
  EXPECT_TRUE(g_events.empty());
  EXPECT_EQ(ports->refused_accesses(), 2 * static_cast<int>(std::size(outside)));
}

// The setup dialog moved the board to ports the process cannot open: the
// relays the driver left on at the old address go off before the first
// refusal, and only then; the A/D channel bit stays as written.
TEST_F(IsaPortsTest, AMovedBoardSwitchesTheOldAddresssRelaysOffOnce) {
  struct Case {
    std::uint8_t latch;  // the last value the driver wrote at the old address
    bool stop_written;
  };
  for (const Case& c :
       {Case{0x44 | 0x80, true}, Case{0x01, true}, Case{0x40, false}, Case{0x00, false}}) {
    SCOPED_TRACE(static_cast<int>(c.latch));
    std::unique_ptr<IsaPorts> ports;
    ASSERT_TRUE(IsaPorts::Acquire(0x3E0, &ports, kFake).ok());
    EXPECT_EQ(ports->first_refused_port(), -1);
    ports->WritePort(0x3E0, c.latch);
    g_events.clear();
    ports->WritePort(0x300, 0x04);  // the driver at the new address
    EXPECT_EQ(ports->ReadPort(0x300), 0xFF);
    ports->WritePort(0x302, 0x01);
    const std::vector<Event> stop = {{'o', 0x3E0, static_cast<unsigned long>(c.latch & 0x40), 0}};
    EXPECT_EQ(g_events, c.stop_written ? stop : std::vector<Event>{});
    EXPECT_EQ(ports->first_refused_port(), 0x300);
    EXPECT_EQ(ports->refused_accesses(), 3);
  }
}

TEST_F(IsaPortsTest, AFailedAcquisitionSaysWhatIsNeeded) {
  struct Case {
    int error;
    const char* message;
  } cases[] = {
      {EPERM,
       "cannot open I/O ports 0x3E0-0x3E3 (ioperm): Operation not permitted; "
       "direct port access needs root or CAP_SYS_RAWIO"},
      {ENOSYS,
       "cannot open I/O ports 0x3E0-0x3E3 (ioperm): Function not implemented; this kernel or "
       "machine offers no I/O port access, so the card cannot be used here"},
      {EINVAL, "cannot open I/O ports 0x3E0-0x3E3 (ioperm): Invalid argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    g_ioperm_result = -1;
    g_ioperm_errno = c.error;
    std::unique_ptr<IsaPorts> ports;
    Status s = IsaPorts::Acquire(0x3E0, &ports, kFake);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(ports, nullptr);
    EXPECT_EQ(s.message(), c.message);
  }
}

TEST_F(IsaPortsTest, ABaseTooHighForFourPortsIsRefusedWithoutAsking) {
  std::unique_ptr<IsaPorts> ports;
  Status s = IsaPorts::Acquire(0xFFFD, &ports, kFake);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), "I/O ports 0xFFFD-0x10000 lie beyond 0xFFFF");
  EXPECT_TRUE(g_events.empty());
  EXPECT_TRUE(IsaPorts::Acquire(0xFFFC, &ports, kFake).ok());
}

}  // namespace
}  // namespace zazo
