// Helpers of the manager core's tests: the golden files and temporary folders.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <ostream>

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include "manager/core/error.h"

namespace veldra::core::testing {

inline QString data_path(const QString& name) {
  return QStringLiteral(VELDRA_TEST_DATA "/") + name;
}

// The whole file, or a marker that makes any comparison fail.
inline QByteArray file_bytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<cannot read ") + path.toUtf8() + '>';
  return file.readAll();
}

inline bool write_bytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Each line with CR LF, in UTF-8.
inline QByteArray crlf_bytes(const QStringList& lines) {
  QByteArray out;
  for (const QString& line : lines) out += line.toUtf8() + "\r\n";
  return out;
}

#ifdef __linux__
// A small file system of its own (tmpfs), mounted on an empty folder, that the test can fill:
// the full disk a user meets. Mounting needs root; skipped() says why when it failed.
class SmallDisk {
 public:
  explicit SmallDisk(const QString& folder, const char* size = "size=64k") : folder_(folder) {
    const QByteArray path = QFile::encodeName(folder);
    if (::mount("tmpfs", path.constData(), "tmpfs", 0, size) != 0) {
      skipped_ = QStringLiteral("cannot mount a tmpfs on %1 (%2): needs root")
                     .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    }
  }
  ~SmallDisk() {
    if (skipped_.isEmpty()) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  const QString& skipped() const { return skipped_; }

  // Writes a file until the disk is full; false when the disk never filled.
  bool fill() const {
    QFile filler(folder_ + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    const QByteArray block(4096, 'x');
    for (int i = 0; i < 1 << 20; ++i) {
      if (filler.write(block) != block.size()) return true;
    }
    return false;
  }

 private:
  QString folder_;
  QString skipped_;
};

// Makes a file immutable (it can be neither replaced, renamed nor removed) for the life of the
// object: a rename over it fails as it does for a file locked by another program. Needs root
// and a file system with the attribute (ext4, tmpfs); skipped() says why when it failed.
class Immutable {
 public:
  explicit Immutable(const QString& path) : path_(path) {
    if (!set(true)) {
      skipped_ = QStringLiteral("cannot make %1 immutable (%2)")
                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
  }
  ~Immutable() {
    if (skipped_.isEmpty()) set(false);
  }
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;

  const QString& skipped() const { return skipped_; }

 private:
  bool set(bool on) const {
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return done;
  }

  QString path_;
  QString skipped_;
};
#else
// No file attribute here makes a file impossible to replace: the tests that need one skip.
class Immutable {
 public:
  explicit Immutable(const QString&) {}
  QString skipped() const { return QStringLiteral("no immutable file attribute on this system"); }
};
#endif

template <typename T>
QString error_text(const Result<T>& result) {
  return result.ok() ? QStringLiteral("<no error>") : result.error().text();
}

}  // namespace veldra::core::testing

// GoogleTest prints QStrings as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray& b, std::ostream* os) {
  *os << '"' << b.toStdString() << '"';
}
QT_END_NAMESPACE
