/*
 * Works out the device's display name and its lasting id. The name comes from the output of the
 * hostname program, the id from a file in the configuration directory, which is created when no
 * usable id is found there. Both pass through the same UTF-8 check and Unicode trimming. Failures
 * are not reported to the caller: the name falls back to its bare form and the id to a newly
 * generated one.
 */
#include "host/device_identity.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <poll.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/paths.h"
#include "korvane_config.h"

extern char** environ;

namespace host {

namespace fs = std::filesystem;

namespace {

// getrandom may deliver fewer bytes than asked or be interrupted, hence the loop. On another error
// RAND_bytes refills the whole buffer from the start.
bool SecureRandom(unsigned char* buf, size_t len) {
  size_t got = 0;
  while (got < len) {
    const ssize_t n = getrandom(buf + got, len - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<size_t>(n);
  }
  if (got == len) return true;
  return RAND_bytes(buf, static_cast<int>(len)) == 1;
}

// Decodes one code point at s[i]; returns its length, 0 when malformed.
size_t DecodeAt(std::string_view s, size_t i, char32_t& cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  size_t len;
  char32_t min;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xe0) == 0xc0) {
    len = 2, cp = c & 0x1f, min = 0x80;
  } else if ((c & 0xf0) == 0xe0) {
    len = 3, cp = c & 0x0f, min = 0x800;
  } else if ((c & 0xf8) == 0xf0) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Checked before the continuation bytes are read, so a sequence cut off at the end of the text
  // is malformed, not read past.
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3f);
  }
  // Refuses overlong forms, surrogates and values above the Unicode range. The bytes C0 80 decode
  // to 0, below the two-byte minimum 0x80, so they are rejected. cp may already be overwritten
  // then, so callers must test the length first.
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return len;
}

bool IsWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

std::optional<fs::path> FindOnPath(std::string_view search_path, std::string_view name) {
  size_t start = 0;
  // The <= lets a trailing colon or an empty search path yield one last empty entry, which stands
  // for the current directory.
  while (start <= search_path.size()) {
    size_t end = search_path.find(':', start);
    if (end == std::string_view::npos) end = search_path.size();
    std::string_view dir = search_path.substr(start, end - start);
    const fs::path candidate = (dir.empty() ? fs::path(".") : fs::path(dir)) / name;
    struct stat st {};
    // Directories usually carry execute permission too, so the regular-file test is needed besides
    // access.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

// Text that is not valid UTF-8 is treated like an unreadable file. An empty file gives an empty
// string, not nullopt.
std::optional<std::string> ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  std::string text = s.str();
  if (!IsValidUtf8(text)) return std::nullopt;
  return text;
}

void WriteText(const fs::path& file, std::string_view text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  size_t done = 0;
  // write may take only part of the text, so the rest is offered again. An error ends the loop
  // silently, and the caller still uses the id it holds.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace

std::string FreshDeviceId() {
  std::array<unsigned char, 16> b{};
  SecureRandom(b.data(), b.size());
  // Sets the UUID version 4 and variant bits and keeps the other bits random: 0xff becomes 0x4f
  // here and 0xbf in byte 8.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(36);
  for (size_t i = 0; i < b.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits: 32 digits and 4 dashes
    // fill the reserved 36.
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += kHex[b[i] >> 4];
    id += kHex[b[i] & 0x0f];
  }
  return id;
}

bool IsValidUtf8(std::string_view s) {
  char32_t cp;
  for (size_t i = 0; i < s.size();) {
    const size_t n = DecodeAt(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The result is a view into s, so the caller must keep that text alive.
std::string_view TrimUnicodeSpace(std::string_view s) {
  size_t begin = 0;
  char32_t cp;
  while (begin < s.size()) {
    const size_t n = DecodeAt(s, begin, cp);
    if (n == 0 || !IsWhiteSpace(cp)) break;
    begin += n;
  }
  size_t end = s.size();
  while (end > begin) {
    // Step back to the start of the last code point.
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xc0) == 0x80) --start;
    const size_t n = DecodeAt(s, start, cp);
    // The code point must reach exactly to end. For U+3000 (E3 80 80) the step back covers three
    // bytes and n is 3, so it is trimmed; a malformed tail stops the trimming.
    if (n != end - start || !IsWhiteSpace(cp)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

// nullopt means the program was not found or could not be started. Once it runs, whatever it
// printed is returned, even an empty string.
std::optional<std::string> RunHostname(std::string_view search_path) {
  const auto program = FindOnPath(search_path, "hostname");
  if (!program) return std::nullopt;

  int out[2], err[2];
  // Close-on-exec keeps the original pipe ends out of the child; the copies made by adddup2 on 1
  // and 2 lack the flag and survive.
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);

  const std::string path = program->string();
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  // The write ends are closed in the parent next; while one stayed open here, the reads below
  // would never see end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    return std::nullopt;
  }

  // Drain both pipes so a chatty standard error cannot stall the child.
  std::string captured;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_fds = 2;
  char buf[4096];
  while (open_fds > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      // Any event leads to a read, including a hang-up without data, where read returns 0 and the
      // pipe is closed.
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fds[k].fd);
        // poll ignores negative descriptors, so the other pipe can still be waited for.
        fds[k].fd = -1;
        --open_fds;
      } else if (k == 0) {
        captured.append(buf, static_cast<size_t>(n));
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  int status = 0;
  // Reaps the child so it does not stay a zombie. The exit status does not affect the result.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return captured;
}

std::string DeviceNameFrom(const std::optional<std::string>& hostname_output) {
  std::string_view host;
  // host is a view into hostname_output. An output of "pc-7\n" adds " · pc-7" to the bare name;
  // blank or invalid output adds nothing.
  if (hostname_output && IsValidUtf8(*hostname_output)) host = TrimUnicodeSpace(*hostname_output);
  std::string name(kBareDeviceName);
  if (!host.empty()) {
    name += " · ";
    name += host;
  }
  return name;
}

std::string DeviceIdIn(const std::optional<fs::path>& config_dir) {
  if (!config_dir) return FreshDeviceId();
  std::error_code ec;
  fs::create_directories(*config_dir, ec);
  // An existing directory is no error for create_directories. Without a usable directory the id is
  // not stored, so the next start gets a different one.
  if (ec || !fs::is_directory(*config_dir, ec)) return FreshDeviceId();

  const fs::path file = *config_dir / kDeviceIdFile;
  if (auto text = ReadText(file)) {
    const std::string_view trimmed = TrimUnicodeSpace(*text);
    // Counts bytes after trimming: 15 or fewer are taken as no id, and the file is overwritten
    // with a new one.
    if (trimmed.size() > 15) return std::string(trimmed);
  }
  std::string id = FreshDeviceId();
  WriteText(file, id);
  return id;
}

DeviceIdentity load_device(const std::optional<fs::path>& config_dir,
                           std::string_view search_path) {
  DeviceIdentity d;
  d.name = DeviceNameFrom(RunHostname(search_path));
  d.id = DeviceIdIn(config_dir);
  return d;
}

DeviceIdentity load_device() {
  const EnvReader env = ProcessEnv();
  std::string search_path;
  if (const char* p = env("PATH")) {
    search_path = p;
  } else {
    // The C library's default search path when PATH is unset.
    const size_t n = confstr(_CS_PATH, nullptr, 0);
    // confstr counts the terminating null, so a 13-character path reports 14 and the last resize
    // drops that null.
    if (n > 0) {
      search_path.resize(n);
      confstr(_CS_PATH, search_path.data(), n);
      search_path.resize(n - 1);
    }
  }
  return load_device(ConfigDir(env, korvane::config::kAppId), search_path);
}

}  // namespace host
