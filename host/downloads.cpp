// Files the page hands to the desktop: where they land and under which name.
#include "host/downloads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace host {

namespace fs = std::filesystem;

namespace {

// More tries than anyone keeps copies of one file.
constexpr int kMaxCopies = 9999;
// An "extension" longer than this is part of the name, not a file type.
constexpr std::size_t kMaxExtensionBytes = 32;

// The longest head of `text` of at most `bytes` bytes that ends between
// UTF-8 characters.
std::string Head(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

bool WriteWhole(int fd, std::string_view contents) {
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Copies `source` into a new file at `target`; errno is EEXIST when the name
// is taken.
bool CopyNew(const fs::path& source, const fs::path& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) {
    const int saved = errno;
    ::close(in);
    errno = saved;
    return false;
  }
  char buf[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteWhole(out, std::string_view(buf, static_cast<std::size_t>(n)))) {
      ok = false;
      break;
    }
  }
  ::close(in);
  if (::close(out) != 0) ok = false;
  if (!ok) {
    std::error_code ec;
    fs::remove(target, ec);
    errno = EIO;
  }
  return ok;
}

}  // namespace

std::string SafeFileName(std::string_view offered) {
  std::string name(offered);
  const auto slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  for (char& c : name) {
    if (c == '\0' || c == '\\') c = '_';
  }
  while (!name.empty() && name.front() == '.') name.erase(name.begin());
  if (name.empty()) name = "download";
  return name;
}

std::string NumberedName(const std::string& name, int copy) {
  std::string stem = name, ext;
  const auto dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxExtensionBytes) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  const std::string suffix = copy > 0 ? " (" + std::to_string(copy) + ")" : "";
  return Head(stem, kMaxFileNameBytes - suffix.size() - ext.size()) + suffix + ext;
}

fs::path FreeName(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  for (int copy = 0; copy <= kMaxCopies; ++copy) {
    fs::path candidate = dir / NumberedName(name, copy);
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
  return dir / NumberedName(name, 0);
}

std::optional<fs::path> SaveNewFile(const fs::path& dir, const std::string& name,
                                    std::string_view contents) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  for (int copy = 0; copy <= kMaxCopies; ++copy) {
    const fs::path target = dir / NumberedName(name, copy);
    // O_EXCL: a name taken meanwhile (or a dangling link) is skipped, never written through.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    const bool written = WriteWhole(fd, contents);
    if (::close(fd) != 0 || !written) {
      fs::remove(target, ec);
      return std::nullopt;
    }
    return target;
  }
  return std::nullopt;
}

std::optional<fs::path> MoveNewFile(const fs::path& dir, const std::string& name,
                                    const fs::path& source) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  bool can_link = true;
  for (int copy = 0; copy <= kMaxCopies; ++copy) {
    const fs::path target = dir / NumberedName(name, copy);
    // Both ways fail on a taken name (EEXIST), never write through it.
    if (can_link && ::link(source.c_str(), target.c_str()) == 0) {
      fs::remove(source, ec);
      return target;
    }
    if (can_link && errno == EEXIST) continue;
    can_link = false;
    if (CopyNew(source, target)) {
      fs::remove(source, ec);
      return target;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace host
