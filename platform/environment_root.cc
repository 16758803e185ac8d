/*
 * Creates, opens and serves a folder that stands for one Windows machine: a settings file, a
 * registry database and what a profile puts in place. Creation holds a file lock and goes through
 * marker, registry, profile, optional fill, settings file and marker removal, so an interrupted
 * run can be told from a finished one. Opening reads the settings first, because their bitness and
 * user SID configure the registry. Both routes then build the environment variables from the
 * registry, and path mapping relies on those variables and on the bitness.
 */
#include "platform/environment_root.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "common/utf.h"
#include "common/utf16_bytes.h"
#include "platform/case_fold.h"
#include "platform/file_io.h"
#include "platform/fs_redirection.h"
#include "platform/machine_profiles.h"
#include "platform/machine_settings_file.h"
#include "platform/path_mapper.h"
#include "platform/root_files.h"

namespace Zerapet::Platform {
namespace {

constexpr const char* kSettingsFile = "machine.json";
constexpr const char* kRegistryFile = "registry.db";
// Nothing here removes the lock file after use: if it were unlinked, one program could hold the
// old file's lock while another locked a new file of the same name.
constexpr const char* kLockFile = ".lock";
// Made first when a root is made and removed last: a root holding it was
// left half made by this program, whose files may be discarded.
constexpr const char* kIncompleteMarker = ".incomplete";
// The database and the two side files SQLite keeps next to it. They are discarded or refused as a
// set, since a leftover log does not belong with a new database.
constexpr const char* kRegistryFiles[] = {"registry.db", "registry.db-wal", "registry.db-shm"};
constexpr std::size_t kMaxComputerName = 15;  // NetBIOS limit

// Holds an exclusive lock on the root's lock file while a root is made, so
// that two programs starting at once do not both make it.
class RootLock {
 public:
  // O_NOFOLLOW makes the open fail on a symbolic link. O_CLOEXEC keeps a started program from
  // inheriting the descriptor, which would keep the lock alive after this object is gone.
  explicit RootLock(const std::filesystem::path& directory)
      : fd_(open((directory / kLockFile).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                 0600)) {
    // flock waits while another program holds the lock. If it fails, the descriptor is closed and
    // set to -1, so held() covers both a failed open and a failed lock.
    if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~RootLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  // A copy would share the descriptor number, and the first of the two destroyed would release the
  // lock under the other.
  RootLock(const RootLock&) = delete;
  RootLock& operator=(const RootLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Characters Windows does not allow in account and computer names.
std::string WindowsSafeName(std::string_view name, std::string_view fallback) {
  // Filters byte by byte, so "a b:c" becomes "a bc". Bytes from 0x80 up pass, which keeps
  // multi-byte UTF-8 characters whole. The fallback is returned as given, without filtering.
  std::string out;
  for (const char c : name) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative; without the cast it would
    // compare below 0x20 and be dropped.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || std::string_view("\"/\\[]:;|=,+*?<>@").find(c) != std::string_view::npos) {
      continue;
    }
    out.push_back(c);
  }
  return out.empty() ? std::string(fallback) : out;
}

// Looks the name up by real user ID in the password database, so the USER variable has no
// influence. The name is copied out of getpwuid's static storage before returning.
std::string DesktopUserName() {
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_name != nullptr) {
    return WindowsSafeName(entry->pw_name, "user");
  }
  return "user";
}

// Takes the host name up to its first dot, cuts it to 15 bytes and raises ASCII letters:
// "my-workstation-07.lan" gives "my-workstation-07", then "MY-WORKSTATION-".
std::string ComputerName() {
  char host[256] = {};
  // The last byte of the zeroed buffer is withheld from the call, so even a truncated host name
  // ends in a null.
  if (gethostname(host, sizeof host - 1) != 0) return "VLM-PC";
  std::string name =
      WindowsSafeName(std::string_view(host).substr(0, std::string_view(host).find('.')), "VLM-PC");
  if (name.size() > kMaxComputerName) name.resize(kMaxComputerName);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

// A machine SID as Windows makes them, with the first local user's RID.
std::string NewUserSid() {
  // Each part has ten digits and fits 32 bits. The SID is drawn once per root and kept in its
  // settings, because the registry is opened with it to find the current user.
  std::random_device random;
  std::uniform_int_distribution<std::uint32_t> part(1000000000u, 4000000000u);
  return "S-1-5-21-" + std::to_string(part(random)) + "-" + std::to_string(part(random)) + "-" +
         std::to_string(part(random)) + "-1000";
}

// Accepts only the two string types. An expandable string comes back with its %NAME% references
// still in it; expanding them is up to the caller.
std::optional<std::u16string> StringOf(const RegistryValue& value) {
  if (value.type != RegType::kSz && value.type != RegType::kExpandSz) return std::nullopt;
  return Utf16FromLeBytes(value.data);
}

// A missing key, a missing value and a value of another type all give nullopt, so callers need
// just one fallback. The 64-bit view is requested explicitly because Windows would otherwise show
// a 32-bit process a separate copy of much of SOFTWARE.
std::optional<std::u16string> ReadString(Registry& registry, RegistryRoot root,
                                         std::u16string_view subkey, std::u16string_view name) {
  RegistryKey key;
  if (registry.OpenKey(root, subkey, reg_access::kRead | reg_access::kWow64_64Key, key) !=
      Win32Error::kSuccess) {
    return std::nullopt;
  }
  RegistryValue value;
  if (key.GetValue(name, value) != Win32Error::kSuccess) return std::nullopt;
  return StringOf(value);
}

// The settings may be used only when this returns true. The error pointer is written without a
// check, so it must not be null; Open and Create see to that.
bool ReadSettingsFile(const std::filesystem::path& directory, MachineSettings& settings,
                      std::string* error) {
  std::string text;
  if (Failed(ReadWholeFile(directory / kSettingsFile, file_attribute::kNormal, text))) {
    *error = directory.string() + " holds no environment root";
    return false;
  }
  switch (ParseMachineSettings(text, settings)) {
    case SettingsParse::kOk:
      return true;
    case SettingsParse::kDamaged:
      *error = (directory / kSettingsFile).string() + " is damaged or of an unknown format";
      return false;
    case SettingsParse::kIncomplete:
      break;
  }
  *error = (directory / kSettingsFile).string() + " lacks the profile or the user";
  return false;
}

bool WriteSettingsFile(const std::filesystem::path& directory, const MachineSettings& settings,
                       std::string* error) {
  std::string why;
  if (!WriteFileInRoot(directory, directory / kSettingsFile, FormatMachineSettings(settings), false,
                       &why)) {
    *error = "cannot write " + why;
    return false;
  }
  return true;
}

// A root folder that users other than its owner may write could hold what
// any of them planted. Its owner may be another user: root works on the
// desktop user's root.
bool CheckRootFolder(const std::filesystem::path& directory, std::string* error) {
  // stat follows links, so a root reached through a symbolic link is judged by the folder it
  // points to. Mode 0755 passes; 0775 is refused for its group write bit.
  struct stat info {};
  if (stat(directory.c_str(), &info) != 0) {
    *error = "cannot examine " + directory.string() + ": " + std::strerror(errno);
    return false;
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *error = directory.string() +
             " can be written by users other than its owner; an environment root must not be";
    return false;
  }
  return true;
}

// lstat does not follow links, so a dangling symbolic link counts as an existing entry.
bool EntryExists(const std::filesystem::path& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// Decides what becomes of registry files found in a folder without a
// finished root: those of a root this program left half made are
// discarded; any other is never touched, and the root is refused.
bool PrepareForCreation(const std::filesystem::path& directory, std::string* error) {
  // Call this only with the lock held and after checking that no settings file exists: a marker
  // found here leads to deletion of the registry files, which must not happen to a finished root
  // or one being made.
  const std::filesystem::path marker = directory / kIncompleteMarker;
  struct stat info {};
  if (lstat(marker.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      *error = marker.string() + " is not a regular file";
      return false;
    }
    for (const char* name : kRegistryFiles) {
      // An absent file is no error, since the interrupted run may have stopped before making all
      // of them.
      if (unlink((directory / name).c_str()) != 0 && errno != ENOENT) {
        *error = "cannot remove " + (directory / name).string() + ": " + std::strerror(errno);
        return false;
      }
    }
    // The old marker stays in place, so another interruption is recognised in the same way.
    return true;
  }
  // All the names are checked before the marker is created. A marker left in a refused folder
  // would make the next attempt treat the foreign files as its own and delete them.
  for (const char* name : kRegistryFiles) {
    if (EntryExists(directory / name)) {
      *error = (directory / name).string() +
               " exists in a folder without an environment root (no " + kSettingsFile +
               "); it was not made here and is left untouched: move it away or choose another "
               "folder";
      return false;
    }
  }
  // O_EXCL makes the call fail if something took the name since the lstat above. The file stays
  // empty, as only its existence counts.
  const int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "cannot create " + marker.string() + ": " + std::strerror(errno);
    return false;
  }
  close(fd);
  return true;
}

std::unique_ptr<Registry> OpenRegistry(const std::filesystem::path& directory,
                                       const MachineSettings& settings, std::string* error) {
  Registry::Options options;
  options.machine_is_64bit = settings.machine_is_64bit;
  options.process_is_32bit = settings.process_is_32bit;
  options.user_sid = Utf8ToUtf16(settings.user_sid);
  return Registry::Open(directory / kRegistryFile, options, error);
}

}  // namespace

std::filesystem::path EnvironmentRoot::DefaultDirectory() {
  // An empty VLM_ROOT counts as unset; any other value is used as it stands, even a relative one.
  if (const char* root = std::getenv("VLM_ROOT"); root != nullptr && *root != '\0') return root;
  // Only an absolute XDG_DATA_HOME is accepted: "/data" gives "/data/zerapet/root", while "data"
  // falls through to HOME.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/') {
    return std::filesystem::path(data) / "zerapet" / "root";
  }
  const char* home = std::getenv("HOME");
  std::filesystem::path base = home != nullptr && *home != '\0' ? home : "/tmp";
  return base / ".local" / "share" / "zerapet" / "root";
}

EnvironmentRoot::EnvironmentRoot(std::filesystem::path directory, MachineSettings settings,
                                 std::unique_ptr<Registry> registry)
    : directory_(std::move(directory)),
      settings_(std::move(settings)),
      registry_(std::move(registry)) {}

EnvironmentRoot::~EnvironmentRoot() = default;

std::unique_ptr<EnvironmentRoot> EnvironmentRoot::Open(const std::filesystem::path& directory,
                                                       std::string* error) {
  std::string ignored;
  // Callers may pass null. Pointing it at a local string lets the helpers below write messages
  // without checking.
  if (error == nullptr) error = &ignored;
  MachineSettings settings;
  if (!ReadSettingsFile(directory, settings, error)) return nullptr;
  if (!CheckRootFolder(directory, error)) return nullptr;
  auto registry = OpenRegistry(directory, settings, error);
  if (!registry) return nullptr;
  // The constructor is private, so std::make_unique cannot call it. The directory is made absolute
  // so that a later change of working directory does not move the paths MapPath returns.
  std::unique_ptr<EnvironmentRoot> root(
      new EnvironmentRoot(std::filesystem::absolute(directory), settings, std::move(registry)));
  // Must run before the root is handed out: until then environment() is empty and MapPath falls
  // back to C:\Windows as the system root.
  root->LoadEnvironment();
  return root;
}

std::unique_ptr<EnvironmentRoot> EnvironmentRoot::Create(const std::filesystem::path& directory,
                                                         const CreateOptions& options,
                                                         std::string* error) {
  return Create(directory, options, error, nullptr);
}

std::unique_ptr<EnvironmentRoot> EnvironmentRoot::Create(const std::filesystem::path& directory,
                                                         const CreateOptions& options,
                                                         std::string* error, const Fill& fill) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  std::error_code ec;
  // True only when a new folder was made. An existing folder gives false without an error, and its
  // permissions are then checked but not changed.
  const bool made = std::filesystem::create_directories(directory, ec);
  if (ec) {
    *error = "cannot create " + directory.string() + ": " + ec.message();
    return nullptr;
  }
  // A folder made here is closed to others' writes whatever the umask.
  using std::filesystem::perms;
  if (made) {
    // Takes away only these two bits: with umask 002 the new folder starts as 0775 and becomes
    // 0755, which the check below accepts.
    std::filesystem::permissions(directory, perms::group_write | perms::others_write,
                                 std::filesystem::perm_options::remove, ec);
  }
  if (!CheckRootFolder(directory, error)) return nullptr;
  // Taken before looking for a settings file and held until return. A second program waits here
  // and then finds the finished root instead of making it again.
  RootLock lock(directory);
  if (!lock.held()) {
    *error = "cannot lock " + directory.string();
    return nullptr;
  }
  // Tested before EntryExists, which also counts links and would report this one as an existing
  // root.
  if (std::filesystem::is_symlink(directory / kSettingsFile, ec)) {
    *error = (directory / kSettingsFile).string() + " is a symbolic link";
    return nullptr;
  }
  if (EntryExists(directory / kSettingsFile)) {
    *error = directory.string() + " already holds an environment root";
    return nullptr;
  }

  MachineSettings settings;
  settings.profile =
      options.profile.empty() ? std::string(kDefaultMachineProfile) : options.profile;
  ProfileArchitecture architecture;
  // Reading the architecture before PrepareForCreation means an unknown profile fails before any
  // marker or registry file is made.
  if (!ReadProfileArchitecture(settings.profile, architecture, error)) return nullptr;
  settings.machine_is_64bit = architecture.machine_is_64bit;
  settings.process_is_32bit = architecture.process_is_32bit;
  settings.user_name = DesktopUserName();
  settings.user_sid = NewUserSid();

  // A failing return after this point leaves the marker behind, so the next Create discards the
  // registry files and starts over.
  if (!PrepareForCreation(directory, error)) return nullptr;
  auto registry = OpenRegistry(directory, settings, error);
  if (!registry) return nullptr;
  const ProfileIdentity identity{settings.user_name, settings.user_sid, ComputerName()};
  if (!ApplyMachineProfile(settings.profile, identity, directory, *registry, error)) {
    return nullptr;
  }
  if (options.link_system_hosts) {
    const auto hosts = MapWindowsPath(directory, u"C:\\Windows\\System32\\drivers\\etc\\hosts");
    // create_symlink fails on an existing name, so any hosts file already there goes first. The
    // second call overwrites ec, so only the outcome of linking decides.
    std::filesystem::remove(*hosts, ec);
    std::filesystem::create_symlink("/etc/hosts", *hosts, ec);
    if (ec) {
      *error = "cannot link the hosts file: " + ec.message();
      return nullptr;
    }
  }
  std::unique_ptr<EnvironmentRoot> root(
      new EnvironmentRoot(std::filesystem::absolute(directory), settings, std::move(registry)));
  // Loaded before the fill as well, so that the callback can already use MapPath and
  // environment().
  root->LoadEnvironment();
  if (fill) {
    if (!fill(*root, error)) return nullptr;
    root->LoadEnvironment();  // what was filled in may name other variables
  }
  // The settings file is written last: its presence marks a finished root.
  if (!WriteSettingsFile(directory, settings, error)) return nullptr;
  // If the program stops just before this, settings file and marker both exist. That does no harm:
  // Open ignores the marker, and Create refuses on the settings file before looking at it.
  unlink((directory / kIncompleteMarker).c_str());
  return root;
}

std::unique_ptr<EnvironmentRoot> EnvironmentRoot::OpenOrCreate(
    const std::filesystem::path& directory, const CreateOptions& options, std::string* error) {
  std::error_code ec;
  // This test runs without the lock, so two programs may both enter Create. The one that waited
  // fails there because the root now exists, passes the second test below and opens it.
  if (!std::filesystem::exists(directory / kSettingsFile, ec)) {
    // Kept apart from the caller's string, so a creation that lost the race but is followed by a
    // successful Open leaves no message behind.
    std::string create_error;
    auto created = Create(directory, options, &create_error);
    if (created) return created;
    // Another program may have made it meanwhile; otherwise report why not.
    if (!std::filesystem::exists(directory / kSettingsFile, ec)) {
      if (error != nullptr) *error = create_error;
      return nullptr;
    }
  }
  return Open(directory, error);
}

namespace {

// True when `path` is `folder` or lies below it (names compared without
// regard to case); `rest` receives what follows `folder`.
bool IsUnder(std::u16string_view path, std::u16string_view folder, std::u16string_view& rest) {
  if (path.size() < folder.size() || !EqualsIgnoringCase(path.substr(0, folder.size()), folder)) {
    return false;
  }
  rest = path.substr(folder.size());
  // The match must end at a name boundary: "C:\Windows\System32x" begins with
  // "C:\Windows\System32" but leaves "x" and is refused. The rest is therefore meaningful only
  // when the result is true.
  return rest.empty() || rest[0] == u'\\';
}

// Folders of System32 that a 32-bit process sees as they are, redirection
// or not.
bool IsExemptFromRedirection(std::u16string_view below_system32) {
  // Each entry starts with a backslash to match the rest that IsUnder yields. "\drivers\etc\hosts"
  // is exempt, so it reaches the file Create may have linked, while "\drivers\a.sys" is
  // redirected.
  static constexpr std::u16string_view kExempt[] = {
      u"\\catroot", u"\\catroot2", u"\\driverstore", u"\\drivers\\etc", u"\\logfiles", u"\\spool"};
  std::u16string_view ignored;
  for (const auto folder : kExempt) {
    if (IsUnder(below_system32, folder, ignored)) return true;
  }
  return false;
}

// Rewrites a path as a 32-bit process on a 64-bit Windows sees it: System32
// is SysWOW64 while redirection is on, and Sysnative is the real System32.
std::u16string RedirectForWow64(std::u16string_view windows_path, std::u16string system_root,
                                bool redirect) {
  // This normalised copy serves only for matching. A path that matches nothing is returned exactly
  // as given, prefix and slashes included, for MapWindowsPath to interpret.
  std::u16string path(windows_path);
  if (path.starts_with(u"\\\\?\\") || path.starts_with(u"\\??\\")) path.erase(0, 4);
  for (char16_t& c : path) {
    if (c == u'/') c = u'\\';
  }
  // The system root gets the same separators as the path and loses trailing ones; otherwise
  // "C:\Windows\" would yield a double backslash and never match.
  for (char16_t& c : system_root) {
    if (c == u'/') c = u'\\';
  }
  while (!system_root.empty() && system_root.back() == u'\\') system_root.pop_back();
  std::u16string_view rest;
  // Applies whether or not redirection is on, and returns at once so that the resulting System32
  // is not redirected in turn: "C:\Windows\Sysnative\a.exe" becomes "C:\Windows\System32\a.exe".
  if (IsUnder(path, system_root + u"\\Sysnative", rest)) {
    return system_root + u"\\System32" + std::u16string(rest);
  }
  // With redirection on, "c:/windows/system32/a.dll" becomes "C:\Windows\SysWOW64\a.dll"; the
  // front part takes the system root's spelling.
  if (redirect && IsUnder(path, system_root + u"\\System32", rest) &&
      !IsExemptFromRedirection(rest)) {
    return system_root + u"\\SysWOW64" + std::u16string(rest);
  }
  return std::u16string(windows_path);
}

}  // namespace

std::optional<std::filesystem::path> EnvironmentRoot::MapPath(
    std::u16string_view windows_path) const {
  // Only a 32-bit process on a 64-bit machine needs rewriting. The redirection switch belongs to
  // the calling thread, so one path can map differently on two threads.
  if (settings_.machine_is_64bit && settings_.process_is_32bit) {
    const std::u16string system_root = environment_.Get(u"SystemRoot").value_or(u"C:\\Windows");
    return MapWindowsPath(directory_, RedirectForWow64(windows_path, system_root,
                                                       FsRedirectionEnabledForThisThread()));
  }
  return MapWindowsPath(directory_, windows_path);
}

// Builds the environment as Windows does at logon: the system's variables,
// the profile folders, the user's volatile variables, then the user's own.
void EnvironmentRoot::LoadEnvironment() {
  Registry& reg = *registry_;
  // Built from nothing and moved into place at the end, so a second call after a fill keeps no
  // variable that the registry no longer holds.
  EnvironmentVariables env;
  const auto machine = RegistryRoot::kLocalMachine;
  const auto user = RegistryRoot::kCurrentUser;

  const std::u16string system_root =
      ReadString(reg, machine, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", u"SystemRoot")
          .value_or(u"C:\\Windows");
  // These two come first because later values may refer to them. "C:\Windows" gives the drive
  // "C:".
  env.Set(u"SystemRoot", system_root);
  env.Set(u"SystemDrive", system_root.substr(0, 2));

  // Values of one key: plain strings first, then the expandable ones, which
  // may refer to the plain ones.
  auto load_key = [&](RegistryRoot root, std::u16string_view subkey) {
    RegistryKey key;
    if (reg.OpenKey(root, subkey, reg_access::kRead | reg_access::kWow64_64Key, key) !=
        Win32Error::kSuccess) {
      return;
    }
    for (const RegType pass : {RegType::kSz, RegType::kExpandSz}) {
      std::u16string name;
      RegistryValue value;
      // Each pass enumerates the key from index 0 again. Values of other types, such as numbers,
      // match neither pass and set nothing.
      for (std::uint32_t i = 0; key.EnumValue(i, name, &value) == Win32Error::kSuccess; ++i) {
        if (value.type != pass) continue;
        const std::u16string text = *StringOf(value);
        // Expansion happens before Set, so a value that names its own variable is expanded with
        // the one set earlier.
        env.Set(name, pass == RegType::kExpandSz ? env.Expand(text) : text);
      }
    }
  };

  load_key(machine, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment");

  const std::u16string profile_list =
      u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
  const auto profiles_dir = ReadString(reg, machine, profile_list, u"ProfilesDirectory");
  // Newer Windows stores a full path in ProgramData, which serves both variables. Older Windows
  // stores only a folder name in AllUsersProfile, to be joined to the profiles folder:
  // "C:\Documents and Settings" and "All Users" give "C:\Documents and Settings\All Users".
  if (const auto data = ReadString(reg, machine, profile_list, u"ProgramData")) {
    env.Set(u"ProgramData", env.Expand(*data));
    env.Set(u"ALLUSERSPROFILE", env.Expand(*data));
  } else if (const auto all_users = ReadString(reg, machine, profile_list, u"AllUsersProfile");
             all_users && profiles_dir) {
    env.Set(u"ALLUSERSPROFILE", env.Expand(*profiles_dir) + u"\\" + *all_users);
  }
  if (const auto public_dir = ReadString(reg, machine, profile_list, u"Public")) {
    env.Set(u"PUBLIC", env.Expand(*public_dir));
  }
  if (const auto image =
          ReadString(reg, machine, profile_list + u"\\" + Utf8ToUtf16(settings_.user_sid),
                     u"ProfileImagePath")) {
    env.Set(u"USERPROFILE", env.Expand(*image));
  }

  // Program folders: a 32-bit process on a 64-bit machine sees the (x86) ones.
  const std::u16string current_version = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  const bool wow64 = settings_.machine_is_64bit && settings_.process_is_32bit;
  auto folder = [&](std::u16string_view name) {
    return ReadString(reg, machine, current_version, name);
  };
  // ReadString uses the 64-bit view, where the plain name holds the 64-bit folder, so a 32-bit
  // process needs the (x86) value chosen by name.
  if (auto dir = folder(wow64 ? u"ProgramFilesDir (x86)" : u"ProgramFilesDir")) {
    env.Set(u"ProgramFiles", *dir);
  }
  if (auto dir = folder(wow64 ? u"CommonFilesDir (x86)" : u"CommonFilesDir")) {
    env.Set(u"CommonProgramFiles", *dir);
  }
  if (settings_.machine_is_64bit) {
    if (auto dir = folder(u"ProgramFilesDir (x86)")) env.Set(u"ProgramFiles(x86)", *dir);
    if (auto dir = folder(u"CommonFilesDir (x86)")) env.Set(u"CommonProgramFiles(x86)", *dir);
    if (auto dir = folder(u"ProgramW6432Dir")) env.Set(u"ProgramW6432", *dir);
    if (auto dir = folder(u"CommonW6432Dir")) env.Set(u"CommonProgramW6432", *dir);
    if (wow64) {
      // The machine's real architecture has to be saved before the next line overwrites it; in the
      // other order both variables would say x86.
      env.Set(u"PROCESSOR_ARCHITEW6432", env.Get(u"PROCESSOR_ARCHITECTURE").value_or(u"AMD64"));
      env.Set(u"PROCESSOR_ARCHITECTURE", u"x86");
    }
  }

  if (const auto name = ReadString(
          reg, machine, u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
          u"ComputerName")) {
    env.Set(u"COMPUTERNAME", *name);
    // A local account's domain is the computer itself, hence the same name in both.
    env.Set(u"USERDOMAIN", *name);
  }
  env.Set(u"USERNAME", Utf8ToUtf16(settings_.user_name));

  // The user's keys are loaded last, so they can refer to everything set above and take precedence
  // over it.
  load_key(user, u"Volatile Environment");
  load_key(user, u"Environment");

  // The code page conversions of the emulated machine follow its ACP.
  if (const auto acp =
          ReadString(reg, machine, u"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", u"ACP")) {
    const std::string digits = Utf16ToUtf8(*acp);
    char* end = nullptr;
    const unsigned long value = std::strtoul(digits.c_str(), &end, 10);
    // The whole string must be a number in range: "936" is accepted, while "", "936x" and "70000"
    // leave the code page as it was.
    if (end != digits.c_str() && *end == '\0' && value > 0 && value <= 65535) {
      settings_.ansi_code_page = static_cast<std::uint32_t>(value);
    }
  }
  // Read back from the finished variables rather than the registry, so a COMPUTERNAME set in the
  // user's keys counts here too.
  if (const auto name = env.Get(u"COMPUTERNAME")) settings_.computer_name = Utf16ToUtf8(*name);
  environment_ = std::move(env);
}

}  // namespace Zerapet::Platform
