// korvane-backend: the substitute CRM backend for development, end-to-end
// tests and demonstrations.
//
//   korvane-backend [--port 18443] [--db FILE] [--data-dir DIR] [--key-file FILE]
//                   [--cert PEM --key PEM] [--demo] [--threads N] [--todo-list-limit N]
//   korvane-backend --db FILE --revoke-sessions USERNAME
//   korvane-backend --db FILE --reset-account USERNAME
//   korvane-backend --db FILE --reset-orders USERNAME
//   korvane-backend --db FILE --reset-leads USERNAME
//   korvane-backend --db FILE --give-leads USERNAME N
//   korvane-backend --db FILE --reset-contacts USERNAME
//   korvane-backend --db FILE --give-contacts USERNAME N
//   korvane-backend --db FILE --reset-messages USERNAME
//   korvane-backend --db FILE --reset-workbench USERNAME
//   korvane-backend --db FILE --reset-attendance USERNAME
//   korvane-backend --db FILE --give-todos USERNAME N
//   korvane-backend --db FILE --give-approvals MANAGER N
//   korvane-backend --db FILE --review-phone CONTACT_ID approve|reject [NOTE]
//   korvane-backend --db FILE --decide-lookup LOOKUP_ID approve|reject [REASON]
//   korvane-backend --db FILE --decide-deal REVIEW_ID approve|reject [REASON]
//
// In the dev build every file has a default inside the build folder; a
// release build needs them all on the command line.
#include <pthread.h>
#include <signal.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "backend/auth/accounts.h"
#include "backend/contacts/contacts.h"
#include "backend/core/crypto.h"
#include "backend/core/demo.h"
#include "backend/core/service.h"
#include "backend/lookup/lookup.h"
#include "backend/team/demo_team.h"

namespace {

// Printed to standard output for --help and to standard error when the arguments cannot be parsed.
constexpr const char* kUsage =
    "usage: korvane-backend [--port N] [--db FILE] [--data-dir DIR] [--key-file FILE]\n"
    "                       [--cert PEM] [--key PEM] [--demo] [--threads N]\n"
    "                       [--todo-list-limit N]\n"
    "       korvane-backend --db FILE --revoke-sessions USERNAME\n"
    "       korvane-backend --db FILE --reset-account USERNAME\n"
    "       korvane-backend --db FILE --reset-orders USERNAME\n"
    "       korvane-backend --db FILE --reset-leads USERNAME\n"
    "       korvane-backend --db FILE --give-leads USERNAME N\n"
    "       korvane-backend --db FILE --reset-contacts USERNAME\n"
    "       korvane-backend --db FILE --give-contacts USERNAME N\n"
    "       korvane-backend --db FILE --reset-messages USERNAME\n"
    "       korvane-backend --db FILE --reset-workbench USERNAME\n"
    "       korvane-backend --db FILE --reset-attendance USERNAME\n"
    "       korvane-backend --db FILE --give-todos USERNAME N\n"
    "       korvane-backend --db FILE --give-approvals MANAGER N\n"
    "       korvane-backend --db FILE --review-phone CONTACT_ID approve|reject [NOTE]\n"
    "       korvane-backend --db FILE --decide-lookup LOOKUP_ID approve|reject [REASON]\n"
    "       korvane-backend --db FILE --decide-deal REVIEW_ID approve|reject [REASON]\n";

#ifdef KORVANE_BACKEND_DEV_DIR
// Set by the build; it is the folder under which DevDefault places the default files.
constexpr const char* kDevDir = KORVANE_BACKEND_DEV_DIR;
#else
// Without a dev folder the defaults become empty strings, which main reports as missing switches.
constexpr const char* kDevDir = nullptr;
#endif

// `relative` is joined with a slash, so it must not start with one. An empty result means there is
// no default.
std::string DevDefault(const char* relative) {
  return kDevDir == nullptr ? std::string() : std::string(kDevDir) + "/" + relative;
}

// Returns the exit code 2 so that callers can write `return Fail(...)`. Exit code 1 is left to a
// service whose Run reports failure.
int Fail(const std::string& why) {
  std::cerr << "korvane-backend: " << why << "\n";
  return 2;
}

// Reads the whole file and strips whitespace from its end only, so a key saved with a final
// newline equals the same key without one. Leading and inner whitespace stays. False means the
// file could not be opened; `key` is then unchanged. The cast to unsigned char is needed because
// std::isspace is undefined for negative values.
bool ReadKeyFile(const std::string& path, std::string& key) {
  std::ifstream in(path);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  key = ss.str();
  while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
  return true;
}

}  // namespace

// Runs in three stages: parse the switches, carry out one administration command if there is one
// and exit, or else check the service's files and run it until it stops. Defaults are filled in
// first, so a switch on the command line replaces them.
int main(int argc, char** argv) {
  backend::ServiceOptions options;
  options.db_path = DevDefault("backend-data/korvane.db");
  options.data_dir = DevDefault("backend-data/uploads");
  std::string key_file = DevDefault("dev-secrets/envelope.key");
  options.cert_file = DevDefault("dev-secrets/server.pem");
  options.cert_key_file = DevDefault("dev-secrets/server.key");
  bool demo = false;
  // Local administration on the database file, without the service.
  enum class Admin {
    // Means no administration switch was given, so the service starts.
    kNone,
    kRevokeSessions,
    kResetAccount,
    kResetOrders,
    kResetLeads,
    kGiveLeads,
    kResetContacts,
    kGiveContacts,
    kResetMessages,
    kResetWorkbench,
    kResetAttendance,
    kGiveTodos,
    kGiveApprovals,
    kReviewPhone,
    kDecideLookup,
    kDecideDeal,
  };
  // Holds a single command: when several administration switches are given, the last one wins, and
  // the variables below are shared between them.
  Admin admin = Admin::kNone;
  std::string admin_user;
  // Shared by the --give-... switches, each of which accepts 1 to 100,000.
  int give_count = 0;
  int64_t contact_id = 0;
  int64_t decided_id = 0;  // the lookup or review of --decide-lookup, --decide-deal
  // Either "approve" or "reject" once parsing has succeeded; the commands that use it compare only
  // with "approve".
  std::string verdict;
  std::string review_note;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument as the value and moves `i` past it. At the end of the line it
    // returns false, the && in the branch fails, and as no later branch matches the switch, the
    // chain ends at the usage text.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    // Fresh for each switch. `count` reads it by reference, so value(text) has to succeed before
    // `count` is called.
    std::string text;
    // A count of 1 to 100,000 after the switch.
    auto count = [&](int& out, const char* what) {
      try {
        out = std::stoi(text);
      } catch (const std::exception&) {
        // 0 lies outside the accepted range, so text that is no number ends in the same message as
        // a number that is too small or too large.
        out = 0;
      }
      if (out >= 1 && out <= 100000) return true;
      Fail(std::string("bad ") + what + " " + text);
      return false;
    };
    if (arg == "--port" && value(text)) {
      try {
        options.port = std::stoi(text);
      } catch (const std::exception&) {
        return Fail("bad port " + text);
      }
      // 0 passes this check; the port announced later is the one that Bind returns, not this
      // option.
      if (options.port < 0 || options.port > 65535) return Fail("bad port " + text);
    } else if (arg == "--threads" && value(text)) {
      try {
        options.threads = static_cast<size_t>(std::stoul(text));
      } catch (const std::exception&) {
        return Fail("bad thread count " + text);
      }
    } else if (arg == "--todo-list-limit" && value(text)) {
      int limit = 0;
      // `count` has already printed the reason, so only the exit code is left to return.
      if (!count(limit, "to-do list limit")) return 2;
      options.todo_list_limit = static_cast<size_t>(limit);
    } else if (arg == "--db" && value(options.db_path)) {
    } else if (arg == "--data-dir" && value(options.data_dir)) {
    } else if (arg == "--key-file" && value(key_file)) {
    } else if (arg == "--cert" && value(options.cert_file)) {
    } else if (arg == "--key" && value(options.cert_key_file)) {
    } else if (arg == "--demo") {
      // Matters only when the service starts; the administration commands do not look at it.
      demo = true;
    } else if (arg == "--revoke-sessions" && value(admin_user)) {
      admin = Admin::kRevokeSessions;
    } else if (arg == "--reset-account" && value(admin_user)) {
      admin = Admin::kResetAccount;
    } else if (arg == "--reset-orders" && value(admin_user)) {
      admin = Admin::kResetOrders;
    } else if (arg == "--reset-leads" && value(admin_user)) {
      admin = Admin::kResetLeads;
    } else if (arg == "--give-leads" && value(admin_user) && value(text)) {
      // Both values must be present: with the count missing, the name has been consumed but the
      // command ends in the usage text and nothing runs.
      admin = Admin::kGiveLeads;
      try {
        give_count = std::stoi(text);
      } catch (const std::exception&) {
        return Fail("bad lead count " + text);
      }
      if (give_count < 1 || give_count > 100000) return Fail("bad lead count " + text);
    } else if (arg == "--reset-contacts" && value(admin_user)) {
      admin = Admin::kResetContacts;
    } else if (arg == "--give-contacts" && value(admin_user) && value(text)) {
      admin = Admin::kGiveContacts;
      try {
        give_count = std::stoi(text);
      } catch (const std::exception&) {
        return Fail("bad contact count " + text);
      }
      if (give_count < 1 || give_count > 100000) return Fail("bad contact count " + text);
    } else if (arg == "--reset-messages" && value(admin_user)) {
      admin = Admin::kResetMessages;
    } else if (arg == "--reset-workbench" && value(admin_user)) {
      admin = Admin::kResetWorkbench;
    } else if (arg == "--reset-attendance" && value(admin_user)) {
      admin = Admin::kResetAttendance;
    } else if (arg == "--give-todos" && value(admin_user) && value(text)) {
      admin = Admin::kGiveTodos;
      if (!count(give_count, "to-do count")) return 2;
    } else if (arg == "--give-approvals" && value(admin_user) && value(text)) {
      admin = Admin::kGiveApprovals;
      if (!count(give_count, "approval count")) return 2;
    } else if (arg == "--review-phone" && value(text) && value(verdict)) {
      admin = Admin::kReviewPhone;
      try {
        // Ids are 64-bit, hence stoll; text that is no number or is out of range throws and is
        // reported like an id below 1.
        contact_id = std::stoll(text);
      } catch (const std::exception&) {
        return Fail("bad contact id " + text);
      }
      if (contact_id < 1) return Fail("bad contact id " + text);
      if (verdict != "approve" && verdict != "reject")
        return Fail("approve or reject, not " + verdict);
      // An optional note follows unless the next word is another switch.
      if (i + 1 < argc && std::string_view(argv[i + 1]).substr(0, 2) != "--")
        review_note = argv[++i];
    } else if ((arg == "--decide-lookup" || arg == "--decide-deal") && value(text) &&
               value(verdict)) {
      // Both switches share the id, verdict and reason; only the command recorded here tells a
      // lookup from a deal review.
      admin = arg == "--decide-lookup" ? Admin::kDecideLookup : Admin::kDecideDeal;
      try {
        decided_id = std::stoll(text);
      } catch (const std::exception&) {
        return Fail("bad id " + text);
      }
      if (decided_id < 1) return Fail("bad id " + text);
      if (verdict != "approve" && verdict != "reject")
        return Fail("approve or reject, not " + verdict);
      // The reason is a single argument, so one of several words must be quoted. In `--decide-deal
      // 7 reject --db FILE` the next word starts with "--", so the reason stays empty and --db is
      // parsed as a switch.
      if (i + 1 < argc && std::string_view(argv[i + 1]).substr(0, 2) != "--")
        review_note = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      // Reached by an unknown switch and also by a known one whose value is missing.
      std::cerr << kUsage;
      return 2;
    }
  }
  // Checked before the two modes part, as both need the database; the other files are required
  // only by the service.
  if (options.db_path.empty()) return Fail("--db is required");

  if (admin != Admin::kNone) {
    // A running service sees each of these on its next request.
    try {
      // Opening also creates a missing file and brings the schema up to date, so a command works
      // on a database that no service has opened yet.
      backend::Database db(options.db_path);
      // Dated from the system clock, like the running service.
      const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
      switch (admin) {
        case Admin::kRevokeSessions: {
          auto conn = db.Acquire();
          // `conn` is a lease on a pooled connection, held until the case's braces close.
          int n = backend::RevokeAccountSessions(*conn, admin_user);
          std::cout << "revoked " << n << " session(s) of " << admin_user << "\n";
          return 0;
        }
        case Admin::kResetAccount: {
          auto conn = db.Acquire();
          if (!backend::ResetAccountState(*conn, admin_user)) {
            return Fail("no account " + admin_user);
          }
          // A demo account also gets its printed password back, so a test
          // that changed it leaves the account usable for the next one.
          for (const auto& demo : backend::DemoAccounts()) {
            // Names outside the demo list match nothing here, so their password stays as it is and
            // only the sign-in state is reset.
            if (demo.username != admin_user) continue;
            // No switch sets hash_iterations, so the hash is made with the default from
            // ServiceOptions.
            conn->Prepare("UPDATE employees SET password_hash = ? WHERE username = ?")
                .With(backend::HashSecret(demo.password, options.hash_iterations), admin_user)
                .Run();
          }
          std::cout << "reset the sign-in state of " << admin_user << "\n";
          return 0;
        }
        case Admin::kResetOrders:
          // Like the other resets below, takes the database rather than a connection and answers
          // false for a name that is no demo account, which becomes exit code 2.
          if (!backend::ResetDemoOrders(db, admin_user, now)) {
            return Fail("no demo account " + admin_user);
          }
          std::cout << "reset the demo orders of " << admin_user << "\n";
          return 0;
        case Admin::kResetLeads:
          if (!backend::ResetDemoLeads(db, admin_user, now)) {
            return Fail("no demo account " + admin_user);
          }
          std::cout << "reset the demo leads of " << admin_user << "\n";
          return 0;
        case Admin::kGiveLeads:
          // A negative result means that the account does not exist. The message below prints the
          // requested count, not the returned one.
          if (backend::GiveLeads(db, admin_user, give_count, now) < 0) {
            return Fail("no account " + admin_user);
          }
          std::cout << "gave " << give_count << " lead(s) to " << admin_user << "\n";
          return 0;
        case Admin::kResetContacts:
          if (!backend::ResetDemoContacts(db, admin_user, now)) {
            return Fail("no demo account " + admin_user);
          }
          std::cout << "reset the demo contacts of " << admin_user << "\n";
          return 0;
        case Admin::kGiveContacts:
          if (backend::GiveContacts(db, admin_user, give_count, now) < 0) {
            return Fail("no account " + admin_user);
          }
          std::cout << "gave " << give_count << " shipper(s) to " << admin_user << "\n";
          return 0;
        case Admin::kResetMessages:
          if (!backend::ResetDemoMessages(db, admin_user, now)) {
            return Fail("no demo account " + admin_user);
          }
          std::cout << "reset the demo messages of " << admin_user << "\n";
          return 0;
        case Admin::kResetWorkbench:
          if (!backend::ResetDemoWorkbench(db, admin_user, now)) {
            return Fail("no demo account " + admin_user);
          }
          std::cout << "reset the demo workbench of " << admin_user << "\n";
          return 0;
        case Admin::kResetAttendance:
          if (!backend::ResetDemoAttendance(db, admin_user, now)) {
            return Fail("no demo account " + admin_user);
          }
          std::cout << "reset the demo attendance of " << admin_user << "\n";
          return 0;
        case Admin::kGiveTodos:
          if (backend::GiveTodos(db, admin_user, give_count, now) < 0) {
            return Fail("no account " + admin_user);
          }
          std::cout << "gave " << give_count << " lead to-do(s) to " << admin_user << "\n";
          return 0;
        case Admin::kGiveApprovals:
          // Stricter than the other --give-... commands: an existing account is refused too unless
          // it is a manager with someone in the team.
          if (backend::GiveApprovals(db, admin_user, give_count, now) < 0) {
            return Fail("no manager with a team " + admin_user);
          }
          std::cout << "gave " << give_count << " approval(s) to " << admin_user << "\n";
          return 0;
        case Admin::kReviewPhone: {
          auto conn = db.Acquire();
          // The returned text is empty on success; otherwise it is the reason for refusal, printed
          // as the error.
          std::string why =
              backend::ReviewPhoneChange(*conn, contact_id,
                                         verdict == "approve" ? backend::PhoneVerdict::kApprove
                                                              : backend::PhoneVerdict::kReject,
                                         review_note, now);
          if (!why.empty()) return Fail(why);
          std::cout << (verdict == "approve" ? "approved" : "rejected")
                    << " the number change of contact " << contact_id << "\n";
          return 0;
        }
        case Admin::kDecideLookup:
        case Admin::kDecideDeal: {
          auto conn = db.Acquire();
          const bool approve = verdict == "approve";
          const bool lookup = admin == Admin::kDecideLookup;
          // Both functions take the same arguments and follow the same rule: an empty text means
          // the decision was made.
          std::string why =
              lookup ? backend::DecideLookup(*conn, decided_id, approve, review_note, now)
                     : backend::DecideDeal(*conn, decided_id, approve, review_note, now);
          if (!why.empty()) return Fail(why);
          std::cout << (approve ? "approved" : "rejected") << (lookup ? " lookup " : " review ")
                    << decided_id << "\n";
          return 0;
        }
        // Excluded by the surrounding if; with it the switch names every value of Admin.
        case Admin::kNone:
          break;
      }
    } catch (const std::exception& e) {
      // Database errors arrive here, since DbError derives from std::runtime_error, and end with
      // exit code 2.
      return Fail(e.what());
    }
  }

  // From here on the service is to run. The file options are checked before anything is opened, so
  // a missing one leaves no database behind.
  if (options.data_dir.empty()) return Fail("--data-dir is required");
  if (options.cert_file.empty() || options.cert_key_file.empty()) {
    return Fail("--cert and --key are required");
  }
  if (key_file.empty()) return Fail("--key-file is required");
  // The option receives the key itself, not the path, so the file must be readable before the
  // service is constructed.
  if (!ReadKeyFile(key_file, options.envelope_key)) return Fail("cannot read " + key_file);

  // Signals are taken by a dedicated thread; block them before any other
  // thread starts so that none of those receives them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // A new thread inherits the mask of its creator, so this has to come before the Service is
  // constructed. sigwait below also needs the signals blocked, or their default action would end
  // the process without a Stop.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Writing to a connection the client has closed would otherwise kill the process; now the write
  // fails with an error instead.
  signal(SIGPIPE, SIG_IGN);

  try {
    std::error_code ec;
    auto parent = std::filesystem::path(options.db_path).parent_path();
    // A bare file name such as `korvane.db` has no parent to create. The error code keeps a
    // failure here from throwing; it is not examined.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    options.demo = demo;
    backend::Service service(options);
    if (demo) {
      // Uses the service's own clock, so the demo rows are dated by the same time the service goes
      // by.
      int64_t now = service.Now();
      // Runs on every start with --demo, before the port is bound. The message appears only when
      // the accounts were created; later starts move the dates without a word.
      if (backend::SeedDemo(service.Db(), options.hash_iterations, now)) {
        std::cout << "demo data created in " << options.db_path << "\n";
      }
      // Printed on every demo start. These are the initial passwords, so an account whose password
      // was changed since no longer matches until --reset-account.
      for (const auto& a : backend::DemoAccounts()) {
        std::cout << "demo account: " << a.display_name << " (" << a.role << ")  username "
                  << a.username << "  initial password " << a.password << "\n";
      }
      for (const auto& a : backend::DemoTeamMembers()) {
        // A team member may have an empty display name, so a placeholder keeps the line readable.
        std::cout << "demo team member: " << (a.display_name.empty() ? "(no name)" : a.display_name)
                  << " (" << a.role << ")  username " << a.username << "  initial password "
                  << a.password << "\n";
      }
      const auto& leaver = backend::DemoLeaver();
      std::cout << "demo colleague: " << leaver.display_name << " (" << leaver.role
                << ")  username " << leaver.username << "  cannot sign in\n";
    }
    // Binding comes before the announcement, so the printed port is the one really in use.
    int port = service.Bind();
    // The detached thread waits for SIGINT or SIGTERM while the main thread is in Run. The signal
    // set is copied into it, but the service is used by reference.
    std::thread([&service, signals] {
      int sig = 0;
      // Returns after the first of the two signals; the thread calls Stop once and ends.
      sigwait(&signals, &sig);
      service.Stop();
    }).detach();
    // std::endl flushes, so a script reading the output through a pipe sees the line before Run
    // begins.
    std::cout << "listening on https://localhost:" << port << std::endl;
    bool ok = service.Run();
    std::cout << "stopped" << std::endl;
    // Exit code 0 is an orderly end and 1 a Run that reported failure; errors thrown during setup
    // give 2 through Fail.
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
