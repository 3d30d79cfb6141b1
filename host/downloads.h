// Files the page hands to the desktop: where they land and under which name.
//
// A file never replaces another: a taken name becomes "name (1).ext",
// "name (2).ext" and so on. Every name, suffix included, fits the 255 bytes
// a file name may have; a long one is shortened before its extension, and
// only between UTF-8 characters.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace host {

inline constexpr std::size_t kMaxFileNameBytes = 255;

// The offered name reduced to a plain file name: no folder part, no NUL or
// backslash, no leading dots; "download" when nothing is left.
std::string SafeFileName(std::string_view offered);

// The name of the `copy`-th try for `name`: the name itself for 0, else
// "stem (copy).ext"; shortened to fit kMaxFileNameBytes.
std::string NumberedName(const std::string& name, int copy);

// The first of the numbered names of `name` that is free in `dir`.
std::filesystem::path FreeName(const std::filesystem::path& dir, const std::string& name);

// Writes `contents` to a new file in `dir` (made when missing) under the
// first free numbered name of `name`. The path written, or nullopt when no
// file could be made or written whole (a partly written file is removed).
std::optional<std::filesystem::path> SaveNewFile(const std::filesystem::path& dir,
                                                 const std::string& name,
                                                 std::string_view contents);

// Moves the file `source` into `dir` (made when missing) under the first free
// numbered name of `name`: linked there and unlinked from where it was, or
// copied and then removed where no link can be made (another file system).
// The new path, or nullopt when it could not be moved (`source` is kept then).
std::optional<std::filesystem::path> MoveNewFile(const std::filesystem::path& dir,
                                                 const std::string& name,
                                                 const std::filesystem::path& source);

}  // namespace host
