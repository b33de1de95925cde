#include "manager/platform/paths.h"

#include <gtest/gtest.h>

#include <QDir>

namespace veldra::platform {
namespace {

TEST(Paths, NativeFormUsesTheSystemSeparatorBothWays) {
  const QString sep = nativeSeparator();
  EXPECT_EQ(nativeSeparator(), QDir::separator());
  EXPECT_EQ(toNativePath(QStringLiteral("a/b c/d.txt")), "a" + sep + "b c" + sep + "d.txt");
  EXPECT_EQ(fromNativePath("a" + sep + "b c" + sep + "d.txt"), QStringLiteral("a/b c/d.txt"));
}

TEST(Paths, TrailingSeparatorIsAddedOnce) {
  const QString sep = nativeSeparator();
  EXPECT_EQ(withTrailingSeparator(QStringLiteral("/work/veldra")), toNativePath("/work/veldra/"));
  EXPECT_EQ(withTrailingSeparator(QStringLiteral("/work/veldra/")), toNativePath("/work/veldra/"));
  EXPECT_EQ(withTrailingSeparator(QStringLiteral("/")), sep);
}

// The separator rule for either system, whichever this one is: Windows paths take both
// separators and are written with a backslash; elsewhere a backslash is part of a name.
TEST(Paths, WithSeparatorForEitherSystem) {
  const struct {
    const char* path;
    char separator;
    const char* written;
  } cases[] = {
      {"C:/veldra/programas auxiliares", '\\', "C:\\veldra\\programas auxiliares"},
      {"C:\\veldra/a\\b", '\\', "C:\\veldra\\a\\b"},
      {"/work/a\\b/c", '/', "/work/a\\b/c"},
      {"", '\\', ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(withSeparator(QString::fromLatin1(c.path), QLatin1Char(c.separator)),
              QString::fromLatin1(c.written))
        << c.path;
  }
}

}  // namespace
}  // namespace veldra::platform
