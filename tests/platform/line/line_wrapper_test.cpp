// The lines in front of another line (the UTF-8 caller's character set, the modem)
// keep the waits of the line behind them: a wait sleeps on that line's descriptors
// with their events, wakes for its timed work, and hands it what the poll saw.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/line/charset_line.h"
#include "platform/line/virtual_modem.h"
#include "support/named_cases.h"

namespace line_test {
namespace {

using test_support::PrintTo;

constexpr int outputFd = 42;
constexpr uint64_t gatheredOutputDue = 1234;

// A line that waits for room on a descriptor and has output due at a set time, and
// records what its waits were told.
class WaitingLine final : public lines::Line {
 public:
  size_t write(std::span<const uint8_t> bytes, uint64_t) override {
    sent.append(bytes.begin(), bytes.end());
    return bytes.size();
  }
  lines::ReadResult read(lines::Received&, uint64_t) override { return lines::ReadResult::empty; }
  void setFrameFormat(const lines::FrameFormat&) override {}
  lines::ModemInputs modemInputs() override { return {.dcd = true, .cts = true, .dsr = true, .ri = false}; }
  void setModemOutputs(const lines::ModemOutputs&, uint64_t) override {}
  void setBreak(bool) override {}
  void addWaitDescriptors(std::vector<pollfd>& descriptors) const override {
    descriptors.push_back(pollfd{outputFd, POLLOUT, 0});
  }
  void serviceWaiting(std::span<const pollfd> seen, uint64_t now) override {
    seenByWait.assign(seen.begin(), seen.end());
    servicedAt = now;
  }
  uint64_t nextEventMicros() const override { return gatheredOutputDue; }

  std::string sent;
  std::vector<pollfd> seenByWait;
  uint64_t servicedAt = 0;
};

struct WrapperCase {
  const char* name;
  std::function<std::shared_ptr<lines::Line>(std::shared_ptr<lines::Line>)> wrap;
};

class LineInFront : public ::testing::TestWithParam<WrapperCase> {
 protected:
  std::shared_ptr<WaitingLine> inner = std::make_shared<WaitingLine>();
  std::shared_ptr<lines::Line> line = GetParam().wrap(inner);
};

TEST_P(LineInFront, WaitsForWhatTheLineBehindItWaitsFor) {
  std::vector<pollfd> descriptors;
  line->addWaitDescriptors(descriptors);
  ASSERT_EQ(descriptors.size(), 1u);
  EXPECT_EQ(descriptors[0].fd, outputFd);
  EXPECT_EQ(descriptors[0].events, POLLOUT) << "room, not input: the line holds output";
  EXPECT_EQ(line->nextEventMicros(), gatheredOutputDue) << "the gathered output's time";
}

TEST_P(LineInFront, HandsTheLineBehindItWhatThePollSaw) {
  const pollfd seen{outputFd, POLLOUT, POLLOUT};
  line->serviceWaiting(std::span<const pollfd>(&seen, 1), 777);
  ASSERT_EQ(inner->seenByWait.size(), 1u);
  EXPECT_EQ(inner->seenByWait[0].revents, POLLOUT);
  EXPECT_EQ(inner->servicedAt, 777u);
}

TEST_P(LineInFront, PassesPlainTextOnAsItIs) {
  const std::string text = "Enter Answer\r\n";
  EXPECT_EQ(line->write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0),
            text.size());
  EXPECT_EQ(inner->sent, text);
}

INSTANTIATE_TEST_SUITE_P(
    Wrappers, LineInFront,
    ::testing::Values(
        WrapperCase{"Utf8Caller",
                    [](std::shared_ptr<lines::Line> l) { return std::make_shared<lines::CharsetLine>(std::move(l)); }},
        WrapperCase{"Modem",
                    [](std::shared_ptr<lines::Line> l) { return std::make_shared<lines::VirtualModem>(std::move(l)); }}),
    test_support::caseName);

}  // namespace
}  // namespace line_test
