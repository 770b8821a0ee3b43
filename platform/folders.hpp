#pragma once
// Per-user folders of the application (the XDG stand-ins for the Windows
// known folders). Every path is absolute; folders are created 0700 on use.
#include <filesystem>
#include <string>

#include "platform/result.hpp"

namespace tervalon::shell {

struct Folders {
  std::filesystem::path app_data;        // $APPDATA: the database and books/
  std::filesystem::path app_local_data;  // $APPLOCALDATA: EBWebView/ below it
  std::filesystem::path app_config;      // $APPCONFIG
  std::filesystem::path app_cache;       // $APPCACHE
  std::filesystem::path app_log;         // $APPLOG
  std::filesystem::path webview_data() const { return app_local_data / "EBWebView"; }
  std::filesystem::path books() const { return app_data / "books"; }
};

// Resolves the folders for an application identifier from the XDG variables
// (falling back to $HOME as the XDG rules say). Creates nothing.
Result<Folders> resolve_folders(const std::string& identifier);

// Creates a folder and its missing parents with mode 0700.
Result<void> create_private_dir(const std::filesystem::path& dir);

}  // namespace tervalon::shell
