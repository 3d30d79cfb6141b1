/*
 * Checks how downloaded content gets a file name and a place on disk. SafeFileName reduces an
 * offered name to a plain one, and NumberedName adds a copy number within the 255 bytes a file
 * name may have. SaveNewFile writes bytes and MoveNewFile moves a finished file; both go up
 * through the copy numbers until a name is free and leave what already exists alone.
 */
#include "host/downloads.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "test_util.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Whether `text` is whole UTF-8: no sequence cut at either end.
bool WholeUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The leading bits of the first byte give the length: 110 for two bytes, 1110 for three. "约"
    // starts with 0xE7, and 0xE7 >> 4 is 0xE, so it takes three.
    const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
    if (i + len > text.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      // Later bytes of a sequence have 10 as their top bits; anything else means that a character
      // was cut.
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

TEST(NumberedName, AddsTheCopyBeforeTheExtensionAndAlwaysFits) {
  const std::string ascii251 = std::string(251, 'a') + ".ics";  // exactly 255 bytes
  const std::string chinese = Repeat("约", 84) + ".ics";        // 256 bytes
  // The stem is what gets shortened. " (1)" and ".ics" take 8 bytes and leave 247 of 255; "
  // (9999)" takes 7 and leaves 244. "约" has 3 bytes, so 251 free bytes hold 83 of them and 247
  // hold 82, with the rest left unused rather than filled with part of a character.
  struct Case {
    const char* name;
    std::string offered;
    int copy;
    std::string expect;
  } cases[] = {
      {"first try", "约定发货 · 张三.ics", 0, "约定发货 · 张三.ics"},
      {"second", "约定发货 · 张三.ics", 1, "约定发货 · 张三 (1).ics"},
      {"two digits", "a.b.ics", 12, "a.b (12).ics"},
      {"no extension", "README", 2, "README (2)"},
      {"a long tail is no extension", "a." + std::string(40, 'x'), 1,
       "a." + std::string(40, 'x') + " (1)"},
      {"255 bytes fit as they are", ascii251, 0, ascii251},
      {"255 bytes make room for the copy", ascii251, 1, std::string(247, 'a') + " (1).ics"},
      {"the largest copy", ascii251, 9999, std::string(244, 'a') + " (9999).ics"},
      {"too long is cut between characters", chinese, 0, Repeat("约", 83) + ".ics"},
      {"and with a copy", chinese, 1, Repeat("约", 82) + " (1).ics"},
  };
  for (const auto& c : cases) {
    const std::string got = NumberedName(c.offered, c.copy);
    EXPECT_EQ(got, c.expect) << c.name;
    EXPECT_LE(got.size(), kMaxFileNameBytes) << c.name;
    EXPECT_TRUE(WholeUtf8(got)) << c.name;
  }
}

TEST(SafeFileName, KeepsAPlainNameInsideTheFolder) {
  // The last path component counts, without its leading dots, so a download does not become a
  // hidden file. A backslash turns into an underscore, and a name with nothing left becomes
  // "download".
  struct Case {
    const char* offered;
    const char* expect;
  } cases[] = {
      {"约定发货.ics", "约定发货.ics"},
      {"../../.bashrc", "bashrc"},
      {"a\\b.ics", "a_b.ics"},
      {"dir/", "download"},
      {"", "download"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.offered), c.expect) << c.offered;
}

TEST(SaveNewFile, SavesTheSameLongNameAgainUnderAFreeName) {
  TempDir tmp;
  const fs::path dir = tmp / "Downloads";  // made on the first save
  // 80 characters of 3 bytes, a dash, ten letters and ".ics" make 240 + 1 + 10 + 4 = 255, so
  // adding " (1)" means dropping four of the letters.
  const std::string name = Repeat("约", 80) + "-" + std::string(10, 'x') + ".ics";  // 255 bytes
  ASSERT_EQ(name.size(), kMaxFileNameBytes);

  std::set<std::string> names;
  for (int i = 0; i < 3; ++i) {
    const auto saved = SaveNewFile(dir, name, "BEGIN:VCALENDAR " + std::to_string(i));
    ASSERT_TRUE(saved.has_value()) << "save " << i;
    EXPECT_EQ(saved->parent_path(), dir);
    EXPECT_EQ(ReadAll(*saved), "BEGIN:VCALENDAR " + std::to_string(i));
    names.insert(saved->filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{name, NumberedName(name, 1), NumberedName(name, 2)}));
}

TEST(SaveNewFile, NeverWritesOverOrThroughWhatIsThere) {
  TempDir tmp;
  WriteAll(tmp / "a.ics", "old");
  // A plain existence check follows the link, finds no target and calls the name free; writing
  // there would then create elsewhere.txt. The link itself has to count as taken, so the save goes
  // on to "a (2).ics".
  fs::create_symlink(tmp / "elsewhere.txt", tmp / "a (1).ics");  // dangling
  const auto saved = SaveNewFile(tmp.path(), "a.ics", "new");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->filename(), "a (2).ics");
  EXPECT_EQ(ReadAll(tmp / "a.ics"), "old");
  EXPECT_FALSE(fs::exists(tmp / "elsewhere.txt"));
}

TEST(SaveNewFile, ReportsAFolderItCannotWriteIn) {
  TempDir tmp;
  WriteAll(tmp / "plain-file", "x");
  EXPECT_FALSE(SaveNewFile(tmp / "plain-file", "a.ics", "x").has_value());
  if (::geteuid() != 0) {  // root writes anywhere
    fs::create_directory(tmp / "locked");
    // Without write permission the folder can be listed and entered, but no file can be made in
    // it.
    fs::permissions(tmp / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(SaveNewFile(tmp / "locked", "a.ics", "x").has_value());
  }
}

TEST(MoveNewFile, MovesUnderAFreeNameAndKeepsTheSourceOnFailure) {
  TempDir tmp;
  const fs::path dir = tmp / "Downloads";
  fs::create_directories(dir);
  WriteAll(dir / "p.deb", "old");
  fs::create_symlink(tmp / "elsewhere", dir / "p (1).deb");  // dangling
  WriteAll(tmp / "download.deb", "package");
  const auto moved = MoveNewFile(dir, "p.deb", tmp / "download.deb");
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->filename(), "p (2).deb");
  EXPECT_EQ(ReadAll(*moved), "package");
  EXPECT_EQ(ReadAll(dir / "p.deb"), "old");
  EXPECT_FALSE(fs::exists(tmp / "elsewhere"));
  EXPECT_FALSE(fs::exists(tmp / "download.deb"));

  WriteAll(tmp / "kept.deb", "package");
  WriteAll(tmp / "plain-file", "x");
  // The target folder is a regular file, so the move fails; the source must survive, as it is the
  // single copy of the package.
  EXPECT_FALSE(MoveNewFile(tmp / "plain-file", "p.deb", tmp / "kept.deb").has_value());
  EXPECT_EQ(ReadAll(tmp / "kept.deb"), "package");
  EXPECT_FALSE(MoveNewFile(dir, "p.deb", tmp / "missing.deb").has_value());
}

// No link reaches another file system: the file is copied there instead.
TEST(MoveNewFile, CopiesAcrossFileSystems) {
  TempDir tmp;
  struct stat here {
  }, shm{};
  // Different device numbers are what make a hard link impossible, so on a machine with a single
  // file system there is nothing to test.
  if (::stat(tmp.path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 ||
      here.st_dev == shm.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  // The process id keeps test runs at the same time from sharing a file in this common folder.
  const fs::path source = fs::path("/dev/shm") / ("kr-move-" + std::to_string(::getpid()));
  // Larger than a 64 KiB buffer, so a copy that ended after one such block would show.
  WriteAll(source, std::string(200'000, 'p'));
  const auto moved = MoveNewFile(tmp.path(), "p.deb", source);
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(*moved, tmp / "p.deb");
  EXPECT_EQ(ReadAll(*moved), std::string(200'000, 'p'));
  // A copy leaves the source behind, so finishing the move takes a removal of its own.
  EXPECT_FALSE(fs::exists(source));
}

}  // namespace
}  // namespace host
