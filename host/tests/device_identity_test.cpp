/*
 * Checks where a device's id and display name come from and how its private folders are found and
 * made. The id is read from a "device-id" file and used if it is long enough once trimmed;
 * otherwise a fresh random one is made and stored when the folder allows it. The name is a fixed
 * prefix plus what a hostname program prints. Search path and environment are passed in, so the
 * tests put scripts and maps in their place.
 */
#include "host/device_identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <regex>
#include <set>

#include "host/paths.h"
#include "test_util.h"

namespace host {
namespace {

using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

// Pins lower-case hex, the version digit 4 and a variant digit of 8, 9, a or b.
bool IsV4(const std::string& id) {
  static const std::regex kV4(
      "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  return std::regex_match(id, kV4);
}

TEST(DeviceId, FirstStartStoresAFreshIdThatLaterStartsReuse) {
  TempDir tmp;
  const auto folder = tmp / "config/com.example.app";  // parents missing too
  const std::string id = DeviceIdIn(folder);
  EXPECT_TRUE(IsV4(id)) << id;
  EXPECT_EQ(ReadAll(folder / "device-id"), id) << "stored as is, no line break";
  // The second call finds the file and must return its content rather than make another id.
  EXPECT_EQ(DeviceIdIn(folder), id);
}

TEST(DeviceId, StoredContentIsUsedOrReplaced) {
  // The text needs at least 16 bytes after trimming, in whatever form. The padded case is 21 bytes
  // long with its white space but 15 without, so it is replaced; the sixteen letters are kept
  // although they are no UUID.
  struct Case {
    const char* name;
    std::string stored;
    const char* expect;  // nullptr: a fresh id replaces the content
  } cases[] = {
      {"trailing line break", "0f1e2d3c-4b5a-4697-8877-66554433221a\n",
       "0f1e2d3c-4b5a-4697-8877-66554433221a"},
      {"15 bytes", "abcdefghijklmno", nullptr},
      {"16 bytes of any form", "abcdefghijklmnop", "abcdefghijklmnop"},
      {"15 bytes inside white space", " \t abcdefghijklmno \r\n", nullptr},
      {"Unicode white space around", "\u3000\u00a0my-own-device-id-1\u2028", "my-own-device-id-1"},
      {"not UTF-8", "abcdefghijklmnop\xff", nullptr},
      {"empty", "", nullptr},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    WriteAll(tmp / "device-id", c.stored);
    const std::string id = DeviceIdIn(tmp.path());
    if (c.expect != nullptr) {
      EXPECT_EQ(id, c.expect) << c.name;
      // Trimming affects the returned id alone; a usable file is not rewritten.
      EXPECT_EQ(ReadAll(tmp / "device-id"), c.stored) << c.name << ": file must stay untouched";
    } else {
      EXPECT_TRUE(IsV4(id)) << c.name << ": " << id;
      EXPECT_EQ(ReadAll(tmp / "device-id"), id) << c.name << ": fresh id written back";
    }
  }
}

TEST(DeviceId, UnusableFolderGivesAFreshIdEveryStart) {
  TempDir tmp;
  WriteAll(tmp / "plain-file", "x");
  // A folder below a regular file can be neither made nor written, even by root.
  const std::optional<std::filesystem::path> folders[] = {tmp / "plain-file/app", std::nullopt};
  for (const auto& folder : folders) {
    // Nothing can be stored, so the second call cannot find the first id; both must still be
    // usable ids, not errors.
    const std::string a = DeviceIdIn(folder), b = DeviceIdIn(folder);
    EXPECT_TRUE(IsV4(a)) << a;
    EXPECT_TRUE(IsV4(b)) << b;
    EXPECT_NE(a, b);
  }

  // The folder exists but "device-id" cannot be written (it is a folder).
  std::filesystem::create_directories(tmp / "app/device-id");
  EXPECT_NE(DeviceIdIn(tmp / "app"), DeviceIdIn(tmp / "app"));
}

TEST(DeviceId, FreshIdsAreVersion4AndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = FreshDeviceId();
    ASSERT_TRUE(IsV4(id)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

// A stand-in "hostname" program in its own folder.
std::string FakeHostname(const TempDir& tmp, const std::string& script) {
  const auto bin = tmp / "bin";
  std::filesystem::create_directories(bin);
  // The file is written without the execute bit, and the search skips such files, so the chmod
  // below is needed.
  WriteAll(bin / "hostname", "#!/bin/sh\n" + script + "\n");
  ::chmod((bin / "hostname").c_str(), 0755);
  // The folder, not the program, is returned, as it becomes an entry of the search path.
  return bin.string();
}

TEST(DeviceName, FromTheHostnameCommandOnTheSearchPath) {
  // The doubled backslashes leave the octal escapes for the shell's printf to decode: \342\200\200
  // is U+2000 and \343\200\200 is U+3000, both white space to be trimmed. The script that reads a
  // line must meet end of input at once; if it inherited an open terminal, it would wait.
  struct Case {
    const char* name;
    const char* script;
    const char* expect;
  } cases[] = {
      {"trailing line break", "printf 'dispatch-07\\n'", "骆程电脑端 · dispatch-07"},
      {"Unicode white space", "printf '\\342\\200\\200 调度机 \\343\\200\\200\\n'",
       "骆程电脑端 · 调度机"},
      {"exit status ignored, stderr apart", "echo oops >&2; printf 'box'; exit 3",
       "骆程电脑端 · box"},
      {"only white space", "printf ' \\n'", "骆程电脑端"},
      {"not UTF-8", "printf 'box\\377\\n'", "骆程电脑端"},
      {"input is empty", "read line; printf 'got%s' \"$line\"", "骆程电脑端 · got"},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    const std::string path = FakeHostname(tmp, c.script);
    // The first entry does not exist and must be passed over for the second.
    EXPECT_EQ(DeviceNameFrom(RunHostname("/nonexistent:" + path)), c.expect) << c.name;
  }
}

TEST(DeviceName, WithoutAHostnameCommandIsTheBareName) {
  TempDir tmp;
  WriteAll(tmp / "hostname", "#!/bin/sh\necho not-executable\n");  // mode 0644: skipped
  EXPECT_FALSE(RunHostname(tmp.path().string()).has_value());
  EXPECT_EQ(load_device(tmp / "cfg", tmp.path().string()).name, "骆程电脑端");
}

TEST(ConfigFolder, FollowsXdgConfigHomeElseHome) {
  // Stands in for getenv, with a null pointer for an unset name. The closure owns the map, so the
  // pointers it returns last as long as the closure does.
  const auto env = [](std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const char* name) -> const char* {
      auto it = vars.find(name);
      return it == vars.end() ? nullptr : it->second.c_str();
    };
  };
  EXPECT_EQ(ConfigDir(env({{"XDG_CONFIG_HOME", "/x/cfg"}, {"HOME", "/h"}}), "com.k.app"),
            std::filesystem::path("/x/cfg/com.k.app"));
  // A relative XDG_CONFIG_HOME counts as unset, so the folder under HOME is used.
  EXPECT_EQ(ConfigDir(env({{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/h"}}), "com.k.app"),
            std::filesystem::path("/h/.config/com.k.app"));
  EXPECT_EQ(DataDir(env({{"HOME", "/h"}}), "com.k.app"),
            std::filesystem::path("/h/.local/share/com.k.app"));
}

TEST(ConfigFolder, PrivateDirIsMadeAndTightened) {
  TempDir tmp;
  const auto fresh = tmp / "a/b/data";
  ASSERT_TRUE(MakePrivateDir(fresh));
  // Given mode 0755 explicitly below, so the umask has no say and there is access to take away.
  std::filesystem::create_directories(tmp / "open");
  ::chmod((tmp / "open").c_str(), 0755);
  ASSERT_TRUE(MakePrivateDir(tmp / "open"));
  for (const auto& dir : {fresh, tmp / "open"}) {
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // The mask leaves out the file type bits; what remains must be owner-only for the new folder
    // and the existing one alike.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
  }
  WriteAll(tmp / "file", "x");
  // An existing path is not enough: it has to be a folder, and nothing can be made below a regular
  // file.
  EXPECT_FALSE(MakePrivateDir(tmp / "file"));
  EXPECT_FALSE(MakePrivateDir(tmp / "file/sub"));
}

}  // namespace
}  // namespace host
