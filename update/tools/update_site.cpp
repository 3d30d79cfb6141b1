// korvane-update-site: a small local HTTPS site for development that
// publishes the version file, a stand-in disk image and the Linux package
// with its signature, the way the product web site does.
//
//   korvane-update-site --cert server.pem --key server.key [--port 18444]
//                       [--code 11] [--name 0.2.0] [--force] [--size 1500000]
//                       [--signing-key update-signing.key] [--package file.deb]
//
// The Linux package is `--package` when given, else a stand-in archive of
// `--size` bytes; it is signed with `--signing-key` (the dev build's key is
// dev-secrets/update-signing.key) and published unsigned without one.
#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "update/tools/test_image.h"
#include "update/tools/test_package.h"

namespace {

// A signal handler gets no user data, so it reaches the server through this pointer. main sets it
// before installing the handlers.
httplib::SSLServer* g_server = nullptr;

// Makes the blocking listen() in main return, so the process leaves through main's normal exit.
void Stop(int) {
  if (g_server != nullptr) g_server->stop();
}

// Returns 2 for a bad command line; failures while loading, signing or listening return 1.
int Usage() {
  std::fprintf(stderr,
               "usage: korvane-update-site --cert PEM --key PEM [--port N] [--code N] "
               "[--name TEXT] [--force] [--size BYTES] [--signing-key PEM] [--package FILE]\n");
  return 2;
}

}  // namespace

// Builds every response body up front, registers the routes, then blocks in listen(). A bad
// certificate, package or signing key therefore ends the program before it serves anything.
int main(int argc, char** argv) {
  std::string cert, key, name = "0.2.0", signing_key, package_file;
  int port = 18444;
  unsigned long code = 11;
  unsigned long size = 1'500'000;
  bool force = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Guards each argv[++i] below. A flag that needs a value but comes last falls through to the
    // usage text.
    const bool has_value = i + 1 < argc;
    if (a == "--force") {
      force = true;
    } else if (a == "--cert" && has_value) {
      cert = argv[++i];
    } else if (a == "--key" && has_value) {
      key = argv[++i];
    } else if (a == "--name" && has_value) {
      name = argv[++i];
    } else if (a == "--port" && has_value) {
      // atoi gives 0 for text that is not a number, which the range check after the loop refuses.
      port = std::atoi(argv[++i]);
    } else if (a == "--code" && has_value) {
      code = std::strtoul(argv[++i], nullptr, 10);
    } else if (a == "--signing-key" && has_value) {
      signing_key = argv[++i];
    } else if (a == "--package" && has_value) {
      package_file = argv[++i];
    } else if (a == "--size" && has_value) {
      size = std::strtoul(argv[++i], nullptr, 10);
    } else {
      return Usage();
    }
  }
  // The certificate and key have no defaults, so leaving either out is a usage error.
  if (cert.empty() || key.empty() || port <= 0 || port > 65535) return Usage();

  httplib::SSLServer server(cert.c_str(), key.c_str());
  if (!server.is_valid()) {
    std::fprintf(stderr, "korvane-update-site: cannot load the certificate or key\n");
    return 1;
  }
  // Uses the line order ParseVersionFile reads. The defaults give "11\n0.2.0\n", and --force adds
  // "force" as the third line.
  const std::string version = std::to_string(code) + "\n" + name + "\n" + (force ? "force\n" : "");
  const std::string image = update::testing::MakeImage(size);
  // Also built when --package is given, and then replaced by that file's bytes. --size still sets
  // the image size in that case.
  std::string package = update::testing::MakeDebianArchive(size);
  if (!package_file.empty()) {
    std::ifstream in(package_file, std::ios::binary);
    std::stringstream bytes;
    // Inserting an empty stream buffer sets the fail bit, so an empty package file is refused just
    // like an unreadable one.
    if (!in || !(bytes << in.rdbuf())) {
      std::fprintf(stderr, "korvane-update-site: cannot read %s\n", package_file.c_str());
      return 1;
    }
    package = bytes.str();
  }
  // Stays empty without a signing key, and the signature route then answers 404.
  std::optional<std::string> signature;
  if (!signing_key.empty()) {
    update::testing::SigningKey k = update::testing::ReadSigningKey(signing_key);
    // Signs after any --package file has been loaded, so the signature covers the bytes that are
    // served. The check below catches both an unreadable key and a failed signing.
    if (k) signature = update::testing::Sign(k.get(), package);
    if (!signature) {
      std::fprintf(stderr, "korvane-update-site: cannot sign with %s\n", signing_key.c_str());
      return 1;
    }
  }

  // The handlers capture main's locals by reference. That holds because main stays in listen()
  // while they run, and they only read those values.
  server.Get("/download/desktop-mac-version.txt",
             [&](const httplib::Request&, httplib::Response& res) {
               // no-cache makes a cache ask again before reusing its copy, so a restart with
               // another --code is noticed.
               res.set_header("Cache-Control", "no-cache");
               res.set_content(version, "text/plain; charset=utf-8");
             });
  server.Get("/download/korvane-desktop-mac-intel.dmg",
             [&](const httplib::Request&, httplib::Response& res) {
               res.set_content(image, "application/x-apple-diskimage");
             });

  server.Get("/download/korvane-desktop-linux-amd64.deb",
             [&](const httplib::Request&, httplib::Response& res) {
               res.set_content(package, "application/vnd.debian.binary-package");
             });
  server.Get("/download/korvane-desktop-linux-amd64.deb.sig",
             [&](const httplib::Request&, httplib::Response& res) {
               // Tells a client plainly that there is no signature, where an empty body would look
               // like a broken one.
               if (!signature) {
                 res.status = 404;
                 return;
               }
               res.set_content(*signature, "application/octet-stream");
             });

  // Set before the handlers go in, so an early signal finds the server and not null.
  g_server = &server;
  std::signal(SIGINT, Stop);
  std::signal(SIGTERM, Stop);
  std::printf("korvane-update-site: https://localhost:%d (version %lu %s%s, package %s)\n", port,
              code, name.c_str(), force ? ", forced" : "", signature ? "signed" : "unsigned");
  // stdout is buffered in full when it goes to a pipe, and listen() blocks next, so without the
  // flush a parent process might not see the line. It is printed before the port is bound.
  std::fflush(stdout);
  // Returns false when the port cannot be bound, for example because it is taken. It listens on
  // the loopback address only.
  if (!server.listen("127.0.0.1", port)) {
    std::fprintf(stderr, "korvane-update-site: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  return 0;
}
