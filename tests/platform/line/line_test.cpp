// The Linux backends behind TAVREL_COMn: socket, TCP, pty, a bad path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/line/line_fd.h"
#include "platform/line/line_setting.h"
#include "platform/pc/machine.h"
#include "tests/platform/pc/machine_fixture.h"

namespace {

// A setting as the sysop writes it, parsed.
LineSetting Named(const std::string& text) {
  LineSetting setting;
  char why[200];
  // EXPECT rather than ASSERT because the function returns a value, and gtest's fatal checks need
  // a void one. A text that does not parse is reported with its reason, and the caller still gets
  // the setting.
  EXPECT_TRUE(line_setting_parse(text.c_str(), setting, why, sizeof why)) << why;
  return setting;
}

// Drives the emulated UART through its ports as a door's driver would, with a real socket, pipe or
// pty at the other end. OpenFromEnvironment picks the port in base_, and Send and CarrierWithin
// work on that port, so it comes first in the tests that use them.
class LineTest : public MachineTest {
 protected:
  void SetUp() override {
    // A variable inherited from the shell that runs the tests would otherwise choose the line, so
    // all four go before the base fixture sets up.
    for (const char* n : {"TAVREL_COM1", "TAVREL_COM2", "TAVREL_COM3", "TAVREL_COM4"}) unsetenv(n);
    MachineTest::SetUp();
    // These talk to the real world: the real clock keeps the sockets honest.
    clock_install(nullptr);
  }
  void TearDown() override {
    // Runs even when an ASSERT ended the test early. Tests that already shut the machine down come
    // through here a second time, so shutdown has to bear being repeated.
    machine_shutdown();
    MachineTest::TearDown();
    unsetenv("TAVREL_COM1");
    unsetenv("TAVREL_COM2");
  }

  // Opens COM n from the environment as the driver does: 38400 bps, 8N1,
  // FIFO 14, the receive interrupt hooked.
  void OpenFromEnvironment(int com, const std::string& setting, std::uint8_t vector = kIrq4Vector,
                           std::uint16_t mask_port = kPicMasterData, std::uint8_t mask_bit = kIrq4Bit) {
    std::string name = "TAVREL_COM" + std::to_string(com);
    // The variable has to be set before the first port access below, since that access opens the
    // line.
    setenv(name.c_str(), setting.c_str(), 1);
    // Any number but 1 means COM2 here, so only 1 and 2 are valid.
    base_ = com == 1 ? kCom1 : kCom2;
    g_handler.base = base_;
    (void)inb(base_ + kUartRbr);  // the first touch opens the backend
    // The handler and its base port are in place before IER and the PIC mask let an interrupt
    // through.
    ivt_set(vector, receive_handler);
    // With DLAB set, the first two ports hold the divisor: 115200 / 3 = 38400 bps. Writing 0x03 to
    // LCR clears DLAB again; without that, the later IER write would land in the divisor's high
    // byte.
    outb(base_ + kUartLcr, kLcrDlab);
    outb(base_ + kUartDll, 3);
    outb(base_ + kUartDlm, 0);
    outb(base_ + kUartLcr, 0x03);
    // The tests send fewer than 14 bytes at a time, so they count on the 16550's timeout interrupt
    // to deliver a FIFO below its trigger level. The received-data bit in IER enables that one
    // too.
    outb(base_ + kUartFcr, 0xC1);
    // On a PC, OUT2 gates the UART's interrupt onto the bus; without it the handler would not run.
    outb(base_ + kUartMcr, kMcrDtr | kMcrRts | kMcrOut2);
    outb(base_ + kUartIer, kIerReceivedData);
    // Clears just this line's mask bit and leaves the other interrupts as they were.
    outb(mask_port, static_cast<std::uint8_t>(inb(mask_port) & ~mask_bit));
  }

  void Send(const std::string& text) {
    for (char c : text) {
      // There is no deadline here: a line that stops taking bytes hangs the test instead of
      // failing it.
      while ((inb(base_ + kUartLsr) & kLsrThrEmpty) == 0) {
      }
      outb(base_ + kUartThr, static_cast<std::uint8_t>(c));
    }
    machine_flush();
  }

  // Services until the handler holds n bytes or a second has passed.
  void ReceiveUntil(std::size_t n) {
    // Running out of time is no failure here; the caller compares the bytes afterwards. The count
    // n is the total the handler holds, not how many more to wait for.
    RealClock real;
    std::int64_t end = real.NowMicros() + 1'000'000;
    while (g_handler.bytes.size() < n && real.NowMicros() < end) machine_delay_ms(1);
  }

  bool CarrierWithin(bool wanted, int ms) {
    for (int i = 0; i < ms; ++i) {
      // Services before looking, so a change already waiting on the descriptor counts on the first
      // try. Each miss costs a 1 ms delay, which makes ms roughly the limit in milliseconds.
      machine_service();
      if (((inb(base_ + kUartMsr) & kMsrDcd) != 0) == wanted) return true;
      machine_delay_ms(1);
    }
    return false;
  }

  // Returns once n bytes are there, or earlier at end of stream, on an error or after a second of
  // silence. One read may bring more than n, and the surplus is kept, so unexpected extra bytes
  // can show up in the caller's comparison.
  static std::string ReadAll(int fd, std::size_t n) {
    std::string out;
    char buf[256];
    while (out.size() < n) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) break;
      ssize_t got = read(fd, buf, sizeof buf);
      if (got <= 0) break;
      out.append(buf, static_cast<std::size_t>(got));
    }
    return out;
  }

  std::uint16_t base_ = kCom1;
};

TEST_F(LineTest, SocketPairCarriesBothWaysAndEofDropsCarrier) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  int flags_before = fcntl(sv[0], F_GETFL);
  // A socket's UTF-8 default is to ask the terminal, and the probe's query would stand in the
  // stream ahead of "world", hence utf8=off. Telnet stays at its default, on for a socket; neither
  // text holds an FF or a CR, so both pass unchanged.
  OpenFromEnvironment(1, "fd:" + std::to_string(sv[0]) + ",utf8=off");
  EXPECT_NE(fcntl(sv[0], F_GETFL) & O_NONBLOCK, 0) << "the door's end runs non-blocking";
  EXPECT_EQ(inb(kCom1 + kUartMsr) & (kMsrDcd | kMsrCts), kMsrDcd | kMsrCts);

  ASSERT_EQ(write(sv[1], "hello", 5), 5);
  ReceiveUntil(5);
  EXPECT_EQ(g_handler.bytes, "hello");

  Send("world");
  EXPECT_EQ(ReadAll(sv[1], 5), "world");

  close(sv[1]);
  EXPECT_TRUE(CarrierWithin(false, 500));
  machine_shutdown();
  // The descriptor was handed in, not opened by the door, so it is still open after shutdown and
  // the test closes it.
  EXPECT_EQ(fcntl(sv[0], F_GETFL), flags_before) << "descriptor flags as found";
  close(sv[0]);
}

// The other side sends a burst and goes: the line tells of the hang-up at
// once, with the burst still unread behind it (a socket's end of stream, a
// pipe's writer gone), and what is there can still be read.
TEST_F(LineTest, AHangUpBehindUnreadBytesShowsAtOnce) {
  for (bool socket : {true, false}) {
    SCOPED_TRACE(socket ? "socket" : "pipe");
    int sv[2];
    // pipe() puts the reading end in sv[0] and the writing end in sv[1], so the same indexes serve
    // as door and caller in both rounds.
    ASSERT_EQ(socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, sv) : pipe(sv), 0);
    const int door_end = sv[0];
    const int caller_end = sv[1];
    // Small enough for the kernel's buffer, so the blocking write finishes although nobody is
    // reading yet.
    const std::string burst(8192, 'b');
    ASSERT_EQ(write(caller_end, burst.data(), burst.size()), static_cast<ssize_t>(burst.size()));
    close(caller_end);
    FdLine line;
    char why[200];
    LineSetting setting;
    setting.kind = LineKind::Fd;
    setting.fd = door_end;
    ASSERT_TRUE(line.Open(setting, why, sizeof why)) << why;
    std::uint8_t buf[64];
    EXPECT_EQ(line.Receive(buf, sizeof buf), sizeof buf);
    // Only 64 of the 8192 bytes are taken, so 8128 still wait when the carrier is asked for. The
    // second Receive shows that asking did not use them up.
    EXPECT_FALSE(line.Carrier()) << "seen behind 8 KiB not yet read";
    EXPECT_EQ(line.Receive(buf, sizeof buf), sizeof buf) << "what came before the hang-up is still there";
    line.Release();
    close(door_end);
  }
}

TEST_F(LineTest, IrqSuffixMovesTheCard) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  // IRQ 10 is input 2 of the slave PIC (10 - 8), which gives vector 0x70 + 2 = 0x72 and mask bit 1
  // << 2 = 0x04.
  OpenFromEnvironment(2, "fd:" + std::to_string(sv[0]) + ",irq=10,utf8=off", 0x72, kPicSlaveData, 0x04);
  // An interrupt from the slave PIC needs an end-of-interrupt at both controllers. This is set
  // before the byte is written, so the handler knows it by the first received byte.
  g_handler.slave_eoi = true;
  ASSERT_EQ(write(sv[1], "i", 1), 1);
  ReceiveUntil(1);
  EXPECT_EQ(g_handler.bytes, "i");
  close(sv[1]);
  machine_shutdown();
  close(sv[0]);
}

TEST_F(LineTest, TcpNoDelayIsOnWhileTheDoorRunsAndPutBack) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  int client = socket(AF_INET, SOCK_STREAM, 0);
  // No second thread is needed: the kernel completes the connection in the listener's backlog, and
  // accept picks it up afterwards.
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  int door = accept(listener, nullptr, nullptr);
  ASSERT_GE(door, 0);

  // The value stays -1 when getsockopt fails, so a descriptor closed by the shutdown could not
  // pass for one with the option off.
  auto nodelay = [door] {
    int v = -1;
    socklen_t l = sizeof v;
    getsockopt(door, IPPROTO_TCP, TCP_NODELAY, &v, &l);
    return v;
  };
  // The option must start out off, or finding it on later would prove nothing about the door.
  ASSERT_EQ(nodelay(), 0);
  OpenFromEnvironment(1, "fd:" + std::to_string(door) + ",utf8=off");
  EXPECT_NE(nodelay(), 0);
  Send("tcp");
  EXPECT_EQ(ReadAll(client, 3), "tcp");
  machine_shutdown();
  EXPECT_EQ(nodelay(), 0) << "the option as found";

  close(client);
  close(door);
  close(listener);
}

TEST_F(LineTest, PtySlaveHasCarrierWhileMasterIsOpen) {
  // O_NOCTTY keeps the pty from becoming the test process's controlling terminal, where a hang-up
  // would bring it a signal.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string slave = ptsname(master);
  // Keep a descriptor of our own on the slave to see its settings after.
  int watcher = open(slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(watcher, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(watcher, &before), 0);
  ASSERT_NE(before.c_lflag & ICANON, 0u);

  OpenFromEnvironment(1, slave);
  termios raw{};
  // Terminal settings belong to the tty, not to a descriptor, so the watcher sees what the door
  // set through its own.
  ASSERT_EQ(tcgetattr(watcher, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u) << "raw while the door runs";
  EXPECT_EQ(raw.c_cflag & HUPCL, 0u);
  EXPECT_NE(raw.c_cflag & CLOCAL, 0u);
  // The rate follows from the divisor of 3 that OpenFromEnvironment programmed.
  EXPECT_EQ(cfgetospeed(&raw), B38400);
  EXPECT_EQ(inb(kCom1 + kUartMsr) & (kMsrDcd | kMsrCts), kMsrDcd | kMsrCts);

  ASSERT_EQ(write(master, "pty", 3), 3);
  ReceiveUntil(3);
  EXPECT_EQ(g_handler.bytes, "pty");
  Send("out\n");
  // With output processing left on, the newline would arrive as CR LF and the comparison would
  // fail.
  EXPECT_EQ(ReadAll(master, 4), "out\n") << "raw: no CR added";

  machine_shutdown();
  termios after{};
  ASSERT_EQ(tcgetattr(watcher, &after), 0);
  EXPECT_NE(after.c_lflag & ICANON, 0u) << "settings back as found";
  EXPECT_EQ(after.c_cflag & HUPCL, 0u) << "except that closing must not hang up";
  close(watcher);
  close(master);
}

TEST_F(LineTest, PtyCarrierGoesWhenMasterCloses) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  OpenFromEnvironment(1, ptsname(master));
  ASSERT_TRUE(CarrierWithin(true, 10));
  ASSERT_EQ(write(master, "bye", 3), 3);
  ReceiveUntil(3);
  close(master);
  EXPECT_TRUE(CarrierWithin(false, 500));
  EXPECT_EQ(g_handler.bytes, "bye") << "bytes sent before the hang-up still arrive";
  // The hung-up line neither stalls the driver nor wakes the idle wait.
  Send(std::string(20000, 's'));
  // Polling for 60 ms: an idle wait that blocks a tick at a time polls a
  // few thousand times; one woken over and over by the dead pty would spin.
  RealClock real;
  std::int64_t end = real.NowMicros() + 60'000;
  long polls = 0;
  while (real.NowMicros() < end) {
    machine_poll();
    ++polls;
  }
  // 100,000 polls in 60 ms would be one every 0.6 microseconds, far quicker than a wait that
  // really blocks.
  EXPECT_LT(polls, 100'000);
}

TEST_F(LineTest, StdioUsesDescriptorsZeroAndOne) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  // A child process can give up its standard streams to the line without taking them from the test
  // runner.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The door's side: its standard streams are the caller's line.
    dup2(sv[0], 0);
    dup2(sv[0], 1);
    close(sv[0]);
    // The child has to drop its copy of the caller's end; while it is open, the parent's close
    // brings no end of stream and the carrier stays.
    close(sv[1]);
    int flags = fcntl(0, F_GETFL);
    machine_reset();
    OpenFromEnvironment(1, "stdio,utf8=off");
    ReceiveUntil(3);
    // Results leave the child as exit codes through _exit, so it does not go on to run gtest's own
    // ending; the parent does the checking.
    if (g_handler.bytes != "abc") _exit(2);
    Send("ABC");
    if (!CarrierWithin(false, 1000)) _exit(3);
    machine_shutdown();
    _exit(fcntl(0, F_GETFL) == flags ? 0 : 4);
  }
  close(sv[0]);
  ASSERT_EQ(write(sv[1], "abc", 3), 3);
  EXPECT_EQ(ReadAll(sv[1], 3), "ABC");
  // Must come before waitpid: the child is waiting for this hang-up and would give up with code 3.
  close(sv[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: nothing received, 3: carrier kept, 4: flags not put back";
}

TEST_F(LineTest, BadPathIsNoCarrierAndAReport) {
  testing::internal::CaptureStderr();
  setenv("TAVREL_COM1", "/nonexistent/ttyZ9", 1);
  std::uint8_t msr = inb(kCom1 + kUartMsr);
  std::string err = testing::internal::GetCapturedStderr();
  // CTS stays on without a carrier, so a driver that waits for it before sending is not held up.
  EXPECT_EQ(msr & (kMsrDcd | kMsrCts), kMsrCts);
  EXPECT_EQ(err, "tavrel: COM1: cannot open /nonexistent/ttyZ9: No such file or directory\n");
  // What is sent goes nowhere and never stalls the driver.
  for (int i = 0; i < 20000; ++i) {
    ASSERT_NE(inb(kCom1 + kUartLsr) & kLsrThrEmpty, 0);
    outb(kCom1 + kUartThr, 'x');
  }
}

TEST_F(LineTest, ClosedDescriptorIsNoCarrierAndAReport) {
  testing::internal::CaptureStderr();
  setenv("TAVREL_COM1", "fd:987", 1);
  std::uint8_t msr = inb(kCom1 + kUartMsr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(msr & kMsrDcd, 0);
  EXPECT_EQ(err, "tavrel: COM1: fd:987 is not open: Bad file descriptor\n");
}

// A DOOR32.SYS handle that is a tty (a serial BBS's port, left open) is
// driven as a serial port: raw, at the programmed rate, and the socket
// flag stays off; a socket handle says it is one.
TEST_F(LineTest, DefaultLineOnATtyHandleIsASerialPort) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  // Stands in for the drop file: the line is given as an open descriptor, and the door has to find
  // out for itself that it is a tty.
  machine_set_default_line(1, LineKind::Fd, slave);
  OpenFromEnvironment(1, "");
  unsetenv("TAVREL_COM1");
  termios raw{};
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(cfgetospeed(&raw), B38400);
  ASSERT_EQ(write(master, "tty", 3), 3);
  ReceiveUntil(3);
  EXPECT_EQ(g_handler.bytes, "tty");
  machine_shutdown();
  close(slave);
  close(master);

  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  FdLine line;
  char why[128];
  ASSERT_TRUE(line.Open(Named("fd:" + std::to_string(sv[0])), why, sizeof why));
  EXPECT_EQ(line.kind(), LineKind::Fd);
  EXPECT_TRUE(line.Socket());
  line.Release();
  close(sv[0]);
  close(sv[1]);
}

// A listening TCP port on 127.0.0.1, as a BBS that waits for its door.
struct TcpListener {
  // Binding to port 0 lets the kernel choose a free port, which getsockname reads back, so runs
  // side by side do not collide.
  TcpListener() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd, 1);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~TcpListener() {
    if (fd >= 0) close(fd);
  }
  int fd = -1;
  int port = 0;
};

TEST_F(LineTest, TcpConnectBackCarriesBothWaysAndClosesAtTheEnd) {
  TcpListener bbs;
  // A TCP line gets the telnet layer by default; raw leaves it out so that the bytes are compared
  // as sent.
  OpenFromEnvironment(1, "tcp:127.0.0.1:" + std::to_string(bbs.port) + ",raw,utf8=off");
  int caller = accept(bbs.fd, nullptr, nullptr);
  ASSERT_GE(caller, 0);
  EXPECT_NE(inb(kCom1 + kUartMsr) & kMsrDcd, 0);
  ASSERT_EQ(write(caller, "hi", 2), 2);
  ReceiveUntil(2);
  EXPECT_EQ(g_handler.bytes, "hi");
  Send("yo");
  EXPECT_EQ(ReadAll(caller, 2), "yo");
  machine_shutdown();
  // The door connected, so the door closes: the BBS sees the end.
  char c;
  // A read of 0 is the end of the stream. The socket is blocking, so a connection left open would
  // hang here.
  EXPECT_EQ(read(caller, &c, 1), 0);
  close(caller);
}

TEST_F(LineTest, TcpConnectBackHangUpDropsCarrier) {
  TcpListener bbs;
  // This one goes through a name lookup. The listener is on IPv4 alone, so where localhost also
  // gives ::1, that address is refused and the IPv4 one has to be tried as well.
  OpenFromEnvironment(1, "tcp:localhost:" + std::to_string(bbs.port) + ",utf8=off");
  int caller = accept(bbs.fd, nullptr, nullptr);
  ASSERT_GE(caller, 0);
  EXPECT_TRUE(CarrierWithin(true, 100));
  close(caller);
  EXPECT_TRUE(CarrierWithin(false, 500));
}

// The layers above the line choose their default by its kind.
TEST_F(LineTest, ConnectBackLinesKnowTheirKind) {
  TcpListener bbs;
  FdLine tcp;
  char why[128];
  // Nobody accepts, and nobody needs to: a connection in the backlog is complete for the side that
  // connects.
  ASSERT_TRUE(tcp.Open(Named("tcp:127.0.0.1:" + std::to_string(bbs.port)), why, sizeof why)) << why;
  EXPECT_EQ(tcp.kind(), LineKind::Tcp);
  EXPECT_TRUE(tcp.Socket());
  tcp.Release();

  std::string path = "/tmp/tavrel-kind-" + std::to_string(getpid()) + ".sock";
  // A socket file left by an earlier run with the same process number would make bind fail.
  // Closing the listener does not remove the file either, hence the unlink at the end.
  unlink(path.c_str());
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  FdLine unix_line;
  ASSERT_TRUE(unix_line.Open(Named("unix:" + path), why, sizeof why)) << why;
  EXPECT_EQ(unix_line.kind(), LineKind::Unix);
  EXPECT_TRUE(unix_line.Socket());
  unix_line.Release();
  close(listener);
  unlink(path.c_str());
}

TEST_F(LineTest, UnixConnectBackCarriesBothWays) {
  std::string path = "/tmp/tavrel-line-" + std::to_string(getpid()) + ".sock";
  unlink(path.c_str());
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  // IRQ 4 is the one the helper's default vector and mask bit stand for, so naming it must change
  // nothing.
  OpenFromEnvironment(1, "unix:" + path + ",raw,irq=4,utf8=off");
  int caller = accept(listener, nullptr, nullptr);
  ASSERT_GE(caller, 0);
  ASSERT_EQ(write(caller, "u", 1), 1);
  ReceiveUntil(1);
  EXPECT_EQ(g_handler.bytes, "u");
  Send("x");
  EXPECT_EQ(ReadAll(caller, 1), "x");
  close(caller);
  EXPECT_TRUE(CarrierWithin(false, 500));
  close(listener);
  unlink(path.c_str());
}

TEST_F(LineTest, FailedConnectBackIsNoCarrierAndAReport) {
  int closed_port;
  {
    // The kernel has just given out this port and the block's end closes it, so a connection to it
    // is refused.
    TcpListener gone;
    closed_port = gone.port;
  }
  // Each report names the target without its options, as the ",telnet" case shows. The long host
  // is cut after 40 characters, "tcp:" and 36 of the 300 letters, before the dots.
  const struct {
    std::string setting;
    std::string report;
  } cases[] = {
      {"tcp:127.0.0.1:" + std::to_string(closed_port),
       "tavrel: COM1: cannot connect to tcp:127.0.0.1:" + std::to_string(closed_port) + ": Connection refused\n"},
      {"unix:/nonexistent/bbs.sock",
       "tavrel: COM1: cannot connect to unix:/nonexistent/bbs.sock: No such file or directory\n"},
      {"tcp:127.0.0.1", "tavrel: COM1: tcp:127.0.0.1: not tcp:HOST:PORT\n"},
      {"tcp:127.0.0.1:,telnet", "tavrel: COM1: tcp:127.0.0.1:: not tcp:HOST:PORT\n"},
      // Never another port: the resolver would take 99999 as 34463.
      {"tcp:127.0.0.1:99999", "tavrel: COM1: tcp:127.0.0.1:99999: the port must be a number from 1 to 65535\n"},
      {"tcp:127.0.0.1:0", "tavrel: COM1: tcp:127.0.0.1:0: the port must be a number from 1 to 65535\n"},
      {"tcp:127.0.0.1:23x", "tavrel: COM1: tcp:127.0.0.1:23x: the port must be a number from 1 to 65535\n"},
      {",utf8", "tavrel: COM1: ,utf8 names no line before its options\n"},
      // Never a shorter name looked up in its place.
      {"tcp:" + std::string(300, 'h') + ":23",
       "tavrel: COM1: tcp:" + std::string(36, 'h') + "...: the host name is longer than 255 characters\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    // A line is opened, and its failure reported, on the first access after a reset, so each case
    // needs its own.
    machine_reset();
    testing::internal::CaptureStderr();
    setenv("TAVREL_COM1", c.setting.c_str(), 1);
    std::uint8_t msr = inb(kCom1 + kUartMsr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(msr & kMsrDcd, 0);
    EXPECT_EQ(err, c.report);
  }
}

// The drop file may name the caller's descriptor; the variable still wins.
TEST_F(LineTest, DefaultLineIsUsedWhileTheVariableIsUnset) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  machine_set_default_line(1, LineKind::Fd, sv[0]);
  (void)inb(kCom1 + kUartRbr);
  ASSERT_EQ(write(sv[1], "d", 1), 1);
  machine_service();
  machine_delay_ms(5);
  // LSR is read before RBR because reading RBR takes the byte out. No interrupt is hooked in this
  // test, so the byte waits there to be polled.
  EXPECT_NE(inb(kCom1 + kUartLsr) & kLsrDataReady, 0);
  EXPECT_EQ(inb(kCom1 + kUartRbr), 'd');
  machine_shutdown();
  close(sv[0]);
  close(sv[1]);

  machine_reset();
  testing::internal::CaptureStderr();
  machine_set_default_line(1, LineKind::Fd, 5);
  setenv("TAVREL_COM1", "fd:986", 1);
  char name[64];
  // The name is asked for before any port access, so it must come from the settings and not from
  // an opened line.
  machine_line_name(1, name, sizeof name);
  EXPECT_STREQ(name, "fd:986");
  (void)inb(kCom1 + kUartMsr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tavrel: COM1: fd:986 is not open: Bad file descriptor\n");
}

}  // namespace
