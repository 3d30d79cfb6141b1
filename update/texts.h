// Failure texts of the update commands, shown to the user as they are.
#pragma once

#include <string_view>

namespace update::text {

inline constexpr std::string_view kCheckFailed = "暂时无法检查更新";
inline constexpr std::string_view kBusy = "正在下载";
inline constexpr std::string_view kDownloadFailed = "下载失败，请稍后重试";
inline constexpr std::string_view kUpToDate = "已是最新版本";
inline constexpr std::string_view kNoPermission = "没有权限覆盖当前程序";
inline constexpr std::string_view kNotReplaceable =
    "没有权限覆盖当前程序，请把程序放到可写的文件夹后再更新";
inline constexpr std::string_view kBadPath = "路径无效";
inline constexpr std::string_view kBadPackage = "安装包无效，已取消";
inline constexpr std::string_view kCannotPrepare = "无法准备更新";
inline constexpr std::string_view kCannotStart = "无法启动更新";
inline constexpr std::string_view kSaveFailed = "保存失败";

}  // namespace update::text
