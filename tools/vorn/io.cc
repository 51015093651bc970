/*
 * Moves raw bytes between the operating system and the callers' memory, reporting failure as false
 * plus one line in *error. A thin per-platform set of functions hides open, read, write and close.
 * Input takes one of two paths: ReadAll gathers a whole input into a string under a size limit,
 * while InputStream is opened once and then filled piece by piece until it has ended. Output of
 * both kinds goes through OutputStream::Write.
 */
#include "io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vorn_tool {
namespace {

#if defined(_WIN32)
constexpr int kReadOnly = _O_RDONLY | _O_BINARY;
int OpenFile(const char* path) { return _open(path, kReadOnly); }
// The C runtime counts in unsigned int: at most 1 GiB a call.
constexpr std::size_t kMostPerCall = std::size_t{1} << 30;
// _read returns an int, so the cap also keeps the count positive. A short read is harmless, since
// Fill asks again for the rest.
long long ReadSome(int fd, char* data, std::size_t size) {
  return _read(fd, data, static_cast<unsigned>(std::min(size, kMostPerCall)));
}
long long WriteSome(int fd, const char* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(std::min(size, kMostPerCall)));
}
int CloseFile(int fd) { return _close(fd); }
#else
int OpenFile(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }
long long ReadSome(int fd, char* data, std::size_t size) { return read(fd, data, size); }
long long WriteSome(int fd, const char* data, std::size_t size) {
  return write(fd, data, size);
}
int CloseFile(int fd) { return close(fd); }
#endif

// A pipe holds 64 KiB unless told otherwise: each side then waits for the
// other every 64 KiB. A larger one lets both run in chunks of the tool's
// size; 1 MiB is what Linux grants any user by default
// (/proc/sys/fs/pipe-max-size). Where it refuses, the pipe stays as it was.
constexpr int kPipeSize = 1 << 20;
// Only speed depends on this, so the result of fcntl is ignored; anything but a pipe is left
// alone.
void WidenPipe(int fd) {
#if defined(F_SETPIPE_SZ)
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) fcntl(fd, F_SETPIPE_SZ, kPipeSize);
#else
  (void)fd;
#endif
}

// The size of the open file behind `in` when it is a regular file, else -1.
std::int64_t RegularFileSize(std::FILE* in) {
#if defined(_WIN32)
  struct _stat64 st;
  if (_fstat64(_fileno(in), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return -1;
#else
  struct stat st;
  if (fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
#endif
  return static_cast<std::int64_t>(st.st_size);
}

std::string WriteFailed(const char* why) {
  return std::string("cannot write standard output: ") + why;
}

std::string TooLarge(const std::string& name, const std::string& size, std::uint64_t limit) {
  return name + " is too large: " + size + " bytes, the most is " + std::to_string(limit);
}

// Reads `in` to its end, or until it has given more than `limit` bytes.
bool ReadStream(std::FILE* in, const std::string& name, std::uint64_t limit, std::string* bytes,
                std::string* error) {
  // The size only allows an early refusal and one allocation. The loop below still checks the
  // limit, because a file can grow and a pipe gives -1 here.
  const std::int64_t size = RegularFileSize(in);
  if (size >= 0) {
    if (static_cast<std::uint64_t>(size) > limit) {
      *error = TooLarge(name, std::to_string(size), limit);
      return false;
    }
    try {
      bytes->reserve(static_cast<std::size_t>(size));
    } catch (const std::exception&) {
      *error = name + " is too large for this process's memory";
      return false;
    }
  }
  char chunk[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, in);
    // Checked before the append, so *bytes stays within the limit. With a limit of 100000, the
    // first 65536 bytes fit; a second full chunk would make 131072 and is refused.
    if (bytes->size() + n > limit) {
      *error = name + " is too large: more than the most, " + std::to_string(limit) + " bytes";
      return false;
    }
    try {
      bytes->append(chunk, n);
    } catch (const std::exception&) {  // length_error, bad_alloc
      *error = name + " is too large for this process's memory";
      return false;
    }
    // fread gives a short count only at the end or on an error; ferror below tells which.
    if (n < sizeof chunk) break;
  }
  if (std::ferror(in) != 0) {
    *error = "cannot read " + name + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

void UseBinaryStdio() {
#if defined(_WIN32)
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

std::string InputName(const std::string& path) {
  return path.empty() || path == "-" ? "standard input" : path;
}

bool ReadAll(const std::string& path, std::uint64_t limit, std::string* bytes,
             std::string* error) {
  bytes->clear();
  if (path.empty() || path == "-") return ReadStream(stdin, InputName(path), limit, bytes, error);
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = ReadStream(in, path, limit, bytes, error);
  std::fclose(in);
  if (!ok) bytes->clear();
  return ok;
}

bool WriteAll(const std::string& bytes, std::string* error) {
  OutputStream out;
  return out.Write(bytes.data(), bytes.size(), error);
}

IoBuffer::IoBuffer(std::size_t front, std::size_t size)
    : block_(new char[front + size + kAlign]) {
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block_.get()) + front;
  // Rounds up to the next multiple of kAlign: a start of 5000 leaves 904, so 3192 is added to
  // reach 8192. The outer % adds 0 to an aligned start. At most 4095 bytes are skipped, which the
  // extra kAlign in the allocation covers.
  data_ = block_.get() + front + (kAlign - start % kAlign) % kAlign;
}

InputStream::~InputStream() {
  if (owned_) CloseFile(fd_);
}

bool InputStream::Open(const std::string& path, std::string* error) {
  name_ = InputName(path);
  if (path.empty() || path == "-") {
    fd_ = 0;
  } else {
    fd_ = OpenFile(path.c_str());
    if (fd_ < 0) {
      *error = "cannot open " + path + ": " + std::strerror(errno);
      return false;
    }
    owned_ = true;
  }
  WidenPipe(fd_);
#if defined(POSIX_FADV_SEQUENTIAL)
  // Read from start to end once: a larger read-ahead, where it is a file.
  posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return true;
}

bool InputStream::Fill(char* data, std::size_t size, std::size_t* got, std::string* error) {
  *got = 0;
  // A pipe may give less than asked, hence the loop. ended_ outlasts the call, so a terminal that
  // has signalled its end is not read again.
  while (*got < size && !ended_) {
    const long long n = ReadSome(fd_, data + *got, size - *got);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = "cannot read " + name_ + ": " + std::strerror(errno);
      return false;
    }
    ended_ = n == 0;
    *got += static_cast<std::size_t>(n);
  }
  return true;
}

OutputStream::OutputStream() : fd_(1) { WidenPipe(fd_); }

bool OutputStream::Write(const char* data, std::size_t size, std::string* error) {
  while (size > 0) {
    const long long n = WriteSome(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as a failure, or the loop would spin without progress.
    if (n <= 0) {
      *error = WriteFailed(n < 0 ? std::strerror(errno) : "nothing written");
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool OutputStream::Close(std::string* error) {
  // EBADF is let pass: if descriptor 1 was not open, a Write of any bytes has already failed with
  // it, so nothing was lost here.
  if (CloseFile(fd_) != 0 && errno != EBADF) {
    *error = WriteFailed(std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace vorn_tool
