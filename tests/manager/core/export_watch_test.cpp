#include "manager/core/export_watch.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <vector>

#include "test_support.h"

namespace veldra::core {
namespace {

using testing::data_path;
using testing::file_bytes;
using testing::write_bytes;
using Action = ExportPoll::Action;

const NumberFormat kPoint = NumberFormat::with_separator(QStringLiteral("."));

QByteArray whole_export() {
  return file_bytes(data_path("basic.adf"));
}

QByteArray bad_count_export() {
  QByteArray bytes = whole_export();
  bytes.replace("NUMOFF,NODE,       7", "NUMOFF,NODE,     sete");
  return bytes;
}

// One tick after another, with the export's contents before each tick (nullopt: left as it is,
// empty: removed), and the action expected.
struct Tick {
  std::optional<QByteArray> contents;
  Action action;
};

struct WatchCase {
  friend void PrintTo(const WatchCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::vector<Tick> ticks;
};

class ExportWatchTicks : public ::testing::TestWithParam<WatchCase> {};

TEST_P(ExportWatchTicks, ActsAsTheWaitingLauncherMust) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("adatafile.adf"));
  ExportWatch watch;
  int tick = 0;
  for (const Tick& t : GetParam().ticks) {
    ++tick;
    if (t.contents) {
      if (t.contents->isEmpty()) {
        QFile::remove(file);
      } else {
        ASSERT_TRUE(write_bytes(file, *t.contents));
      }
    }
    const ExportPoll poll = watch.poll(file, kPoint);
    EXPECT_EQ(poll.action, t.action) << "tick " << tick;
    if (poll.action == Action::Converted) {
      EXPECT_FALSE(poll.model.isEmpty());
    }
    if (poll.action == Action::Report || poll.action == Action::Invalid) {
      EXPECT_FALSE(poll.error.message.isEmpty()) << "tick " << tick;
    }
  }
}

const QByteArray kWhole = whole_export();
const QByteArray kCut = kWhole.left(kWhole.indexOf("EBLOCK,"));
const QByteArray kCutInNumber = kWhole.left(kWhole.indexOf("1.000000000E+00") + 13);
const QByteArray kBadCount = bad_count_export();
const QByteArray kInvalid = file_bytes(data_path("invalid.adf"));

INSTANTIATE_TEST_SUITE_P(
    Cases,
    ExportWatchTicks,
    ::testing::Values(WatchCase{"absent_then_whole",
                                {{QByteArray(), Action::Absent}, {kWhole, Action::Converted}}},
                      WatchCase{"incomplete_is_awaited_without_limit",
                                {{kCut, Action::Waiting},
                                 {std::nullopt, Action::Waiting},
                                 {std::nullopt, Action::Waiting},
                                 {kWhole, Action::Converted}}},
                      WatchCase{"settled_failure_is_reported_once",
                                {{kBadCount, Action::Waiting},
                                 {std::nullopt, Action::Report},
                                 {std::nullopt, Action::Waiting},
                                 {std::nullopt, Action::Waiting}}},
                      WatchCase{"changed_file_is_judged_again",
                                {{kBadCount, Action::Waiting},
                                 {std::nullopt, Action::Report},
                                 {kCutInNumber, Action::Waiting},
                                 {std::nullopt, Action::Report},
                                 {kWhole, Action::Converted}}},
                      WatchCase{"invalid_export_stops_at_once", {{kInvalid, Action::Invalid}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ExportWatch, ResetForgetsTheSettledFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("adatafile.adf"));
  ASSERT_TRUE(write_bytes(file, kBadCount));
  ExportWatch watch;
  EXPECT_EQ(watch.poll(file, kPoint).action, Action::Waiting);
  EXPECT_EQ(watch.poll(file, kPoint).action, Action::Report);
  watch.reset();
  EXPECT_EQ(watch.poll(file, kPoint).action, Action::Waiting);
  const ExportPoll again = watch.poll(file, kPoint);
  EXPECT_EQ(again.action, Action::Report);
  EXPECT_EQ(again.error.kind, ErrorKind::BadNumber);
}

}  // namespace
}  // namespace veldra::core
