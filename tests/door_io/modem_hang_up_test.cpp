// The door's own hang-up, escape and ATH, against the virtual modem in front of a
// connection: the modem takes the door's escape, the call ends without a DTR pulse,
// and nothing of the modem dialogue reaches the caller.
#include <sys/socket.h>

#include "door_io/carrier.h"
#include "door_io/hang_up.h"
#include "platform/line/stream_line.h"
#include "platform/line/virtual_modem.h"
#include "door_state/caller_record.h"
#include "door_state/run_state.h"
#include "serial/serial_fixture.h"
#include "support/timed_reads.h"

namespace {

using test_support::readUntil;

// Passes everything on and counts the times DTR went off.
class DtrWatch final : public lines::Line {
 public:
  explicit DtrWatch(std::shared_ptr<lines::Line> line) : line_(std::move(line)) {}
  int dtrDrops = 0;

  size_t write(std::span<const uint8_t> bytes, uint64_t now) override { return line_->write(bytes, now); }
  lines::ReadResult read(lines::Received& received, uint64_t now) override { return line_->read(received, now); }
  void setFrameFormat(const lines::FrameFormat& format) override { line_->setFrameFormat(format); }
  lines::ModemInputs modemInputs() override { return line_->modemInputs(); }
  void setModemOutputs(const lines::ModemOutputs& outputs, uint64_t now) override {
    // Counts changes from on to off, not calls with DTR off: on, off, off makes one drop. Since
    // dtrOn_ starts as false, a first call with DTR off counts nothing.
    if (dtrOn_ && !outputs.dtr) ++dtrDrops;
    dtrOn_ = outputs.dtr;
    line_->setModemOutputs(outputs, now);
  }
  void setBreak(bool on) override { line_->setBreak(on); }
  void service(uint64_t now) override { line_->service(now); }
  int pollDescriptor() const override { return line_->pollDescriptor(); }
  void close() override { line_->close(); }

 private:
  std::shared_ptr<lines::Line> line_;
  bool dtrOn_ = false;
};

// The chain from the door outwards is COM1's UART, the DtrWatch, the virtual modem and a stream
// line on sockets[0]; sockets[1] is the caller's end, where the test looks for anything that got
// through.
class DoorHangUp : public serial_test::SerialFixture {
 protected:
  int sockets[2] = {-1, -1};
  std::shared_ptr<lines::VirtualModem> modem;
  std::shared_ptr<DtrWatch> watch;

  void SetUp() override {
    SerialFixture::SetUp();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    startRemoteCaller();
    // One socket serves both directions. The test keeps its own pointer to the modem because the
    // UART sees only the watch wrapped around it.
    modem = std::make_shared<lines::VirtualModem>(std::make_shared<lines::StreamLine>(
        lines::StreamSetup{.inputFd = sockets[0], .outputFd = sockets[0]}));
    watch = std::make_shared<DtrWatch>(modem);
    pc::setUartType(1, pc::UartType::uart16450);
    pc::attachLine(1, watch);
    // Opened last, when the UART type is set and the line is attached, so that the door's port
    // setup already goes through the watch.
    openCom(1);
  }
  void TearDown() override {
    // The port is closed while its line is still attached; the platform reset and the caller's
    // socket come after it.
    closePort(true);
    platform::test::reset();
    close(sockets[1]);
  }
};

TEST_F(DoorHangUp, TheModemTakesTheEscapeAndAthEndsTheCall) {
  ASSERT_TRUE(carrierPresent());
  // Opening the port also sets the modem outputs, so only the drops from here on are charged to
  // hangUp.
  const int dropsBefore = watch->dtrDrops;
  hangUp();
  EXPECT_FALSE(carrierPresent());
  EXPECT_TRUE(modem->inCommandMode());
  EXPECT_EQ(watch->dtrDrops, dropsBefore) << "ATH did it: no DTR pulse was needed";
  bool closed = false;
  // The predicate never says enough, so the read goes on past any content until the stream closes,
  // and whatever had leaked to the caller would be in atCaller.
  const std::string atCaller = readUntil(sockets[1], [](const std::string&) { return false; }, &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(atCaller, "") << "the escape and the command stay between the door and its modem";
}

}  // namespace
