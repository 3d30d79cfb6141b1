// The device id and device name the host presents to the backend and the
// interface. Obtained once at start-up; nothing here ever fails.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace host {

struct DeviceIdentity {
  std::string id;
  std::string name;
};

inline constexpr std::string_view kDeviceIdFile = "device-id";
inline constexpr std::string_view kBareDeviceName = "骆程电脑端";

// A random version-4 UUID, lowercase, 36 characters.
std::string FreshDeviceId();

// True when `s` is well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view s);

// Removes white space (Unicode's White_Space property) at both ends of
// well-formed UTF-8 text.
std::string_view TrimUnicodeSpace(std::string_view s);

// Runs "hostname", looked up in `search_path` (a PATH value), with empty
// input; its standard output, or nullopt when it cannot be started.
std::optional<std::string> RunHostname(std::string_view search_path);

// "骆程电脑端 · <host name>", or "骆程电脑端" when the name is empty.
std::string DeviceNameFrom(const std::optional<std::string>& hostname_output);

// Reads, or makes and stores, the id in `config_dir`/device-id. Without a
// usable folder the id is fresh and not stored.
std::string DeviceIdIn(const std::optional<std::filesystem::path>& config_dir);

// Both, with the folder and search path given (tests).
DeviceIdentity load_device(const std::optional<std::filesystem::path>& config_dir,
                           std::string_view search_path);

// Both, from the process environment: the per-user configuration folder and
// the PATH variable.
DeviceIdentity load_device();

}  // namespace host
