// Storage and secrets below the HTTP layer: schema migration, secret
// hashing, the replay memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "backend/core/crypto.h"
#include "backend/core/db.h"
#include "backend/core/service.h"

namespace backend {
namespace {

// Tests of the storage layer against real files and of the secret and nonce helpers in memory.
// Each schema test takes a TempDir of its own and opens databases in it, so a file can be closed,
// altered and opened again under the same name. The directory must be declared before the
// databases in it: locals are destroyed in reverse order, so the databases close before the files
// are removed.
class TempDir {
 public:
  // Eight random bytes give a 16-digit hex suffix, which keeps test processes running at once out
  // of each other's directories.
  TempDir()
      : path_(std::filesystem::temp_directory_path() /
              ("korvane-backend-db-" + Hex(RandomBytes(8)))) {
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // The overload taking an error code reports a failed removal there instead of throwing, which
    // in a destructor would end the process.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

TEST(SchemaTest, NewDatabaseIsMigratedOnceAndKeptInWal) {
  TempDir dir;
  // The version equals the number of steps, so a new step raises the expected value without an
  // edit here.
  const int newest = static_cast<int>(SchemaSteps().size());
  {
    Database db(dir.File("a.db"));
    EXPECT_EQ(db.SchemaVersion(), newest);
    auto conn = db.Acquire();
    auto q = conn->Prepare("PRAGMA journal_mode");
    ASSERT_TRUE(q.Next());
    EXPECT_EQ(q.Text(0), "wal");
    conn->Prepare("INSERT INTO login_failures (username, at) VALUES (?, ?)").With("x", 1).Run();
  }
  // Opening again neither re-runs steps nor loses data.
  Database again(dir.File("a.db"));
  EXPECT_EQ(again.SchemaVersion(), newest);
  auto conn = again.Acquire();
  auto q = conn->Prepare("SELECT COUNT(*) FROM login_failures");
  ASSERT_TRUE(q.Next());
  EXPECT_EQ(q.Int(0), 1);
}

TEST(SchemaTest, DatabaseFromANewerProgramIsRefused) {
  TempDir dir;
  { Database db(dir.File("b.db")); }
  {
    // A bare Connection changes the stored version once the Database above has closed.
    Connection conn(dir.File("b.db"));
    conn.Exec("UPDATE schema_version SET version = 9999");
  }
  EXPECT_THROW(Database db(dir.File("b.db")), DbError);
}

TEST(SchemaTest, FailedTransactionLeavesNothing) {
  TempDir dir;
  Database db(dir.File("c.db"));
  auto conn = db.Acquire();
  try {
    Transaction tx(*conn);
    conn->Prepare("INSERT INTO login_failures (username, at) VALUES (?, ?)").With("x", 1).Run();
    // Unwinding destroys the uncommitted transaction before the handler runs, so the count below
    // sees the state after rollback.
    throw std::runtime_error("stop");
  } catch (const std::runtime_error&) {
  }
  auto q = conn->Prepare("SELECT COUNT(*) FROM login_failures");
  ASSERT_TRUE(q.Next());
  EXPECT_EQ(q.Int(0), 0);
}

TEST(SecretHashTest, VerifiesOnlyTheRightSecret) {
  std::string stored = HashSecret("密码 with spaces ", 1000);
  EXPECT_EQ(stored.rfind("pbkdf2-sha256$1000$", 0), 0u);
  EXPECT_TRUE(VerifySecret("密码 with spaces ", stored));
  // Only the trailing space is missing: secrets are compared untrimmed.
  EXPECT_FALSE(VerifySecret("密码 with spaces", stored));
  // Same secret, new salt: different texts, both verify.
  std::string other = HashSecret("密码 with spaces ", 1000);
  EXPECT_NE(stored, other);
  EXPECT_TRUE(VerifySecret("密码 with spaces ", other));
}

TEST(SecretHashTest, MalformedStoredTextsNeverMatch) {
  std::string good = HashSecret("x", 10);
  // Keeps the prefix, count and salt intact and shortens only the end.
  auto cut = good.substr(0, good.size() - 2);
  for (const std::string& stored : std::vector<std::string>{
           std::string(), "x", cut, "sha1$10$00$00", "pbkdf2-sha256$0$00$" + std::string(64, '0'),
           "pbkdf2-sha256$99999999999$00$" + std::string(64, '0'),
           "pbkdf2-sha256$10$zz$" + std::string(64, '0'), good + "$extra"}) {
    EXPECT_FALSE(VerifySecret("x", stored)) << stored;
  }
}

TEST(ReplayGuardTest, RemembersNoncesForTheWindowOnly) {
  ReplayGuard guard;
  std::array<unsigned char, gateway::kNonceSize> a{};
  std::array<unsigned char, gateway::kNonceSize> b{};
  b[0] = 1;
  const int64_t t = 1'800'000'000;
  EXPECT_TRUE(guard.Accept(a, t, t));
  EXPECT_FALSE(guard.Accept(a, t, t + 300));
  EXPECT_TRUE(guard.Accept(b, t, t + 1));
  // Long after the window the memory is pruned (the envelope itself would
  // be refused as stale by then).
  EXPECT_TRUE(guard.Accept(b, t + 1000, t + 1000));
  // Nonce a and the first entry of b are gone; only b's new entry remains.
  EXPECT_EQ(guard.Size(), 1u);
}

}  // namespace
}  // namespace backend
