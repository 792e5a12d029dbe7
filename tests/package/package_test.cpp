// The Debian package as built (scripts/package), unpacked with dpkg-deb into a
// temporary root: its files where Debian puts them, with their modes; its system user
// and door directory made as its postinst makes them (systemd-sysusers and
// systemd-tmpfiles on that root); its units as systemd reads them; a local game from
// the unpacked door on the installed questions; and the standalone door serving a
// telnet caller under systemd-socket-activate with the service unit's own command line.
// QTEST_PACKAGE names the .deb (scripts/test-package sets it).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "installed_tree.h"
#include "run_bridge.h"
#include "standalone_door.h"
#include "support/named_cases.h"

namespace {

using bridge_test::Process;
using bridge_test::readFile;
using bridge_test::RunSetup;
using test_support::PrintTo;
namespace fs = std::filesystem;

// What a command printed on standard output and whether it ended with 0.
struct Said {
  bool ok = false;
  std::string output;
  std::string errors;
};

// Runs a program of this machine's, found on the PATH.
Said run(std::vector<std::string> arguments) {
  if (!arguments[0].starts_with("/")) arguments[0] = bridge_test::programOnPath(arguments[0]);
  RunSetup setup;
  setup.arguments = arguments;
  Process process(setup);
  Said said;
  said.ok = process.waitForExit() == 0;
  said.output = process.outputText();
  said.errors = process.errorText();
  return said;
}

struct Entry {
  std::string mode;   // as ls shows it: -rwxr-xr-x
  std::string owner;  // root/root
};

// The package unpacked once for the test program, with dpkg-deb's listing of it.
struct Unpacked {
  fs::path deb;
  fs::path root;
  std::map<std::string, Entry> listing;  // by path below the root, without "./"
  std::string problem;                   // why there is no tree

  Unpacked() {
    const char* named = std::getenv("QTEST_PACKAGE");
    if (named == nullptr || *named == '\0') {
      problem = "QTEST_PACKAGE names no .deb (scripts/test-package builds one and sets it)";
      return;
    }
    deb = named;
    std::string pattern = (fs::temp_directory_path() / "quandrel-package-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      problem = "no temporary directory";
      return;
    }
    root = pattern;
    // The door's user, below, must reach the door directory through it.
    chmod(root.c_str(), 0755);
    const Said unpacked = run({"dpkg-deb", "-x", deb.string(), root.string()});
    const Said listed = run({"dpkg-deb", "-c", deb.string()});
    if (!unpacked.ok || !listed.ok) {
      problem = "dpkg-deb: " + unpacked.errors + listed.errors;
      return;
    }
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string mode, owner, size, date, time, path;
      fields >> mode >> owner >> size >> date >> time >> path;
      if (path.starts_with("./")) listing[path.substr(2)] = {mode, owner};
    }
  }
  ~Unpacked() {
    std::error_code ignored;
    if (!root.empty()) fs::remove_all(root, ignored);
  }
  Unpacked(const Unpacked&) = delete;
  Unpacked& operator=(const Unpacked&) = delete;
};

const Unpacked& unpacked() {
  static const Unpacked tree;
  return tree;
}

fs::path inRoot(const std::string& path) { return unpacked().root / path; }

class Package : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(unpacked().problem, ""); }
};

// ------------------------------------------------------------------ contents

struct FileCase {
  const char* name;
  const char* path;  // below the root
  const char* mode;
};

class PackageFile : public Package, public testing::WithParamInterface<FileCase> {};

TEST_P(PackageFile, IsThereWithItsMode) {
  const FileCase& row = GetParam();
  const auto entry = unpacked().listing.find(row.path);
  ASSERT_NE(entry, unpacked().listing.end()) << row.path << " is not in the package";
  EXPECT_EQ(entry->second.mode, row.mode) << row.path;
  EXPECT_EQ(entry->second.owner, "root/root") << row.path;
  ASSERT_TRUE(fs::is_regular_file(inRoot(row.path))) << row.path;
  EXPECT_GT(fs::file_size(inRoot(row.path)), 0u) << row.path;
}

constexpr const char* program = "-rwxr-xr-x";
constexpr const char* data = "-rw-r--r--";

const FileCase fileCases[] = {
    {"Door", "usr/bin/quandrel", program},
    {"Bridge", "usr/bin/quandrel-run", program},
    {"QuestionTool", "usr/bin/quandrel-questions", program},
    {"DoorPage", "usr/share/man/man1/quandrel.1.gz", data},
    {"BridgePage", "usr/share/man/man1/quandrel-run.1.gz", data},
    {"QuestionToolPage", "usr/share/man/man1/quandrel-questions.1.gz", data},
    {"QuestionRecords", "usr/share/quandrel/ZXQUANDR.DAT", data},
    {"QuestionText", "usr/share/quandrel/questions.txt", data},
    {"Guide", "usr/share/doc/quandrel/sysop.md.gz", data},
    {"Copyright", "usr/share/doc/quandrel/copyright", data},
    {"InetdLine", "usr/share/doc/quandrel/inetd/quandrel.conf", data},
    {"SystemUser", "usr/lib/sysusers.d/quandrel.conf", data},
    {"DoorDirectory", "usr/lib/tmpfiles.d/quandrel.conf", data},
    {"SocketUnit", "lib/systemd/system/quandrel.socket", data},
    {"ServiceUnit", "lib/systemd/system/quandrel@.service", data},
    {"WebSocketUnit", "lib/systemd/system/quandrel-web.socket", data},
    {"WebServiceUnit", "lib/systemd/system/quandrel-web@.service", data},
    {"WebInetdLine", "usr/share/doc/quandrel/inetd/quandrel-web.conf", data},
    {"WebPage", "usr/share/quandrel/web/index.html", data},
    {"WebPageScript", "usr/share/quandrel/web/quandrel.js", data},
    {"WebTerminal", "usr/share/quandrel/web/xterm.js", data},
    {"WebTerminalStyle", "usr/share/quandrel/web/xterm.css", data},
    {"WebTerminalLicence", "usr/share/quandrel/web/xterm.LICENSE", data},
};

INSTANTIATE_TEST_SUITE_P(Contents, PackageFile, testing::ValuesIn(fileCases), test_support::caseName);

// Installed, not enabled: nothing in /etc links a unit, and the maintainer scripts
// start nothing and enable the socket only where the sysop had enabled it before.
TEST_F(Package, EnablesAndStartsNothing) {
  for (const auto& [path, entry] : unpacked().listing) {
    EXPECT_FALSE(path.starts_with("etc/systemd")) << path;
  }
  TempDir control;
  ASSERT_TRUE(run({"dpkg-deb", "-e", unpacked().deb.string(), control.file("DEBIAN").string()}).ok);
  std::istringstream lines(readFile(control.file("DEBIAN") / "postinst"));
  std::string condition;  // the last `if` seen
  for (std::string line; std::getline(lines, line);) {
    if (line.substr(std::min(line.find_first_not_of(" \t"), line.size())).starts_with("if ")) condition = line;
    EXPECT_EQ(line.find("deb-systemd-invoke"), std::string::npos) << line;
    EXPECT_EQ(line.find("systemctl start"), std::string::npos) << line;
    if (line.find("deb-systemd-helper enable") != std::string::npos) {
      EXPECT_NE(condition.find("was-enabled"), std::string::npos) << "an enable not kept for a sysop's own: " << line;
    }
  }
}

// ------------------------------------------------------------------ units

struct SettingCase {
  const char* name;
  const char* unit;
  const char* key;
  const char* value;
};

class UnitSetting : public Package, public testing::WithParamInterface<SettingCase> {};

TEST_P(UnitSetting, IsAsTheStandaloneDoorNeedsIt) {
  const SettingCase& row = GetParam();
  EXPECT_EQ(standalone_door::unitSetting(inRoot("lib/systemd/system") / row.unit, row.key), row.value);
}

const SettingCase settingCases[] = {
    {"Port", "quandrel.socket", "ListenStream", "2323"},
    {"OneServicePerCaller", "quandrel.socket", "Accept", "yes"},
    {"WantedWithSockets", "quandrel.socket", "WantedBy", "sockets.target"},
    {"Command", "quandrel@.service", "ExecStart",
     "/usr/bin/quandrel-run --ask-name --level 10 --minutes 20 --door-dir /var/lib/quandrel"},
    {"CallerIn", "quandrel@.service", "StandardInput", "socket"},
    {"CallerOut", "quandrel@.service", "StandardOutput", "socket"},
    {"User", "quandrel@.service", "User", "quandrel"},
    {"Group", "quandrel@.service", "Group", "quandrel"},
    {"ReadOnlySystem", "quandrel@.service", "ProtectSystem", "strict"},
    {"WritesTheDoorDirectoryOnly", "quandrel@.service", "ReadWritePaths", "/var/lib/quandrel"},
    {"NoNewPrivileges", "quandrel@.service", "NoNewPrivileges", "yes"},
    {"PrivateTmp", "quandrel@.service", "PrivateTmp", "yes"},
    {"NoHomes", "quandrel@.service", "ProtectHome", "yes"},
    {"NoCapabilities", "quandrel@.service", "CapabilityBoundingSet", ""},
    {"WebPort", "quandrel-web.socket", "ListenStream", "8023"},
    {"WebOneServicePerConnection", "quandrel-web.socket", "Accept", "yes"},
    {"WebCommand", "quandrel-web@.service", "ExecStart",
     "/usr/bin/quandrel-run --ask-name --websocket --level 10 --minutes 20 --door-dir /var/lib/quandrel"},
    {"WebUser", "quandrel-web@.service", "User", "quandrel"},
    {"WebReadOnlySystem", "quandrel-web@.service", "ProtectSystem", "strict"},
    {"WebWritesTheDoorDirectoryOnly", "quandrel-web@.service", "ReadWritePaths", "/var/lib/quandrel"},
    {"WebNoNewPrivileges", "quandrel-web@.service", "NoNewPrivileges", "yes"},
    {"WebPrivateTmp", "quandrel-web@.service", "PrivateTmp", "yes"},
};

INSTANTIATE_TEST_SUITE_P(Units, UnitSetting, testing::ValuesIn(settingCases), test_support::caseName);

// systemd reads the units in the unpacked root as it would on the installed system
// (with this machine's own units beside them, which the root lacks): the programs
// they name are there and executable.
TEST_F(Package, ItsUnitsPassSystemdAnalyzeVerifyInTheInstalledTree) {
  const fs::path units = inRoot("lib/systemd/system");
  fs::copy("/lib/systemd/system", units, fs::copy_options::recursive | fs::copy_options::skip_existing |
                                             fs::copy_options::copy_symlinks);
  ASSERT_TRUE(fs::exists(units / "sysinit.target")) << "this machine's systemd units (scripts/deps installs systemd)";
  const Said verified = run({"/bin/sh", "-c", "exec systemd-analyze verify --root=\"$0\" quandrel.socket quandrel@.service quandrel-web.socket quandrel-web@.service 2>&1",
                             unpacked().root.string()});
  EXPECT_TRUE(verified.ok) << verified.output;
  EXPECT_EQ(verified.output, "");
}

// ------------------------------------------------------------------ user and door directory

// What the postinst does, once for the test program: the system user from sysusers.d,
// then the door directory from tmpfiles.d, both in the unpacked root.
struct DoorDirectory {
  bool made = false;
  std::string log;
  uid_t user = 0;
  gid_t group = 0;
  std::string passwdLine;

  DoorDirectory() {
    const std::string root = "--root=" + unpacked().root.string();
    fs::create_directories(inRoot("etc"));
    const Said users = run({"systemd-sysusers", root, "quandrel.conf"});
    const Said files = run({"systemd-tmpfiles", root, "--create", "quandrel.conf"});
    log = users.errors + files.errors;
    std::istringstream passwd(readFile(inRoot("etc/passwd")));
    for (std::string line; std::getline(passwd, line);) {
      if (!line.starts_with("quandrel:")) continue;
      passwdLine = line;
      std::vector<std::string> fields;
      std::istringstream split(line);
      for (std::string field; std::getline(split, field, ':');) fields.push_back(field);
      if (fields.size() == 7) {
        user = static_cast<uid_t>(std::stoul(fields[2]));
        group = static_cast<gid_t>(std::stoul(fields[3]));
      }
    }
    made = users.ok && files.ok;
  }
};

const DoorDirectory& doorDirectory() {
  static const DoorDirectory directory;
  return directory;
}

class PackageAsInstalled : public Package {
 protected:
  void SetUp() override {
    Package::SetUp();
    // A probe, not a guess: tmpfiles gives the directory to the door's user, and only
    // root may give a file away.
    if (geteuid() != 0) GTEST_SKIP() << "SKIPPED LOUDLY: making the door's user own its directory needs root";
    ASSERT_TRUE(doorDirectory().made) << doorDirectory().log;
  }
};

TEST_F(PackageAsInstalled, MakesTheSystemUserAndTheDoorDirectoryWithTheQuestions) {
  EXPECT_EQ(doorDirectory().passwdLine, "quandrel:x:" + std::to_string(doorDirectory().user) + ":" +
                                            std::to_string(doorDirectory().group) +
                                            ":Quandrel trivia door:/var/lib/quandrel:/usr/sbin/nologin");
  EXPECT_NE(doorDirectory().user, 0u) << "a user of its own, not root";
  struct stat made {};
  ASSERT_EQ(stat(inRoot("var/lib/quandrel").c_str(), &made), 0);
  EXPECT_TRUE(S_ISDIR(made.st_mode));
  EXPECT_EQ(made.st_uid, doorDirectory().user);
  EXPECT_EQ(made.st_gid, doorDirectory().group);
  EXPECT_EQ(made.st_mode & 07777, 0755u);
  EXPECT_EQ(readFile(inRoot("var/lib/quandrel/ZXQUANDR.DAT")), readFile(inRoot("usr/share/quandrel/ZXQUANDR.DAT")));
}

// A sysop's own question file in the door directory stays when the package is
// configured again (an upgrade).
TEST_F(PackageAsInstalled, KeepsTheSysopsOwnQuestionFile) {
  const fs::path own = inRoot("var/lib/quandrel/ZXQUANDR.DAT");
  const std::string bundled = readFile(own);
  bridge_test::writeFile(own, bundled.substr(0, 247));
  const Said again = run({"systemd-tmpfiles", "--root=" + unpacked().root.string(), "--create", "quandrel.conf"});
  EXPECT_TRUE(again.ok) << again.errors;
  EXPECT_EQ(readFile(own).size(), 247u);
  bridge_test::writeFile(own, bundled);
}

// The sysop's setup check, as the guide gives it for the package: in the door
// directory, as the door's user, everything a caller needs is there and the top ten
// can be kept.
TEST_F(PackageAsInstalled, TheSetupCheckPassesInTheDoorDirectoryAsTheDoorsUser) {
  RunSetup setup;
  setup.arguments = {bridge_test::programOnPath("setpriv"), "--reuid=" + std::to_string(doorDirectory().user),
                     "--regid=" + std::to_string(doorDirectory().group), "--clear-groups", "/bin/sh", "-c",
                     "cd \"$0\" && exec \"$1\" --check /L", inRoot("var/lib/quandrel").string(),
                     inRoot("usr/bin/quandrel").string()};
  Process check(setup);
  EXPECT_EQ(check.waitForExit(), 0);
  EXPECT_NE(check.errorText().find("check passed"), std::string::npos) << check.errorText();
}

TEST_F(Package, TheUnpackedDoorPlaysALocalGameOnTheInstalledQuestions) {
  TempDir door;
  fs::copy_file(inRoot("usr/share/quandrel/ZXQUANDR.DAT"), door.file("ZXQUANDR.DAT"));
  install_test::playsALocalGame(inRoot("usr/bin/quandrel").string(), door.path());
}

// The service's own command line, its paths in the unpacked root, run by
// systemd-socket-activate as the socket unit runs it (Accept=yes: one per caller; the
// caller's socket on standard input and output), as the door's user in the door
// directory tmpfiles made. The port is a free one of 127.0.0.1, not 2323, which another
// program here may hold.
TEST_F(PackageAsInstalled, TheStandaloneDoorServesATelnetCallerWithItsUnitsCommandLine) {
  const std::string activate = bridge_test::programOnPath("systemd-socket-activate");
  ASSERT_FALSE(activate.empty()) << "scripts/deps installs systemd";
  const fs::path units = inRoot("lib/systemd/system");
  ASSERT_EQ(standalone_door::unitSetting(units / "quandrel.socket", "Accept"), "yes");
  ASSERT_EQ(standalone_door::unitSetting(units / "quandrel@.service", "StandardInput"), "socket");
  const fs::path temporary = inRoot("tmp");
  fs::create_directories(temporary);
  fs::permissions(temporary, fs::perms::all | fs::perms::sticky_bit);

  const uint16_t port = test_support::freePort();
  RunSetup setup;
  setup.arguments = {bridge_test::programOnPath("setpriv"), "--reuid=" + std::to_string(doorDirectory().user),
                     "--regid=" + std::to_string(doorDirectory().group), "--clear-groups", activate, "--inetd", "-a",
                     "-l", "127.0.0.1:" + std::to_string(port), "-E", "TMPDIR=" + temporary.string()};
  for (std::string word :
       standalone_door::words(standalone_door::unitSetting(units / "quandrel@.service", "ExecStart"))) {
    if (word.starts_with("/")) word = inRoot(word.substr(1)).string();
    setup.arguments.push_back(word);
  }
  Process listener(setup);
  ASSERT_NE(bridge_test::readUntilText(listener.errors(), "Listening on").find("Listening on"), std::string::npos);
  const int caller = standalone_door::guestArrives(port, "Package Guest");
  ASSERT_GE(caller, 0);
  bridge_test::playAndQuit(caller, caller);
  close(caller);
  struct stat written {};
  ASSERT_EQ(stat(inRoot("var/lib/quandrel/ZXQUANDR.TOP").c_str(), &written), 0)
      << "the door wrote its top ten in its directory";
  EXPECT_EQ(written.st_uid, doorDirectory().user) << "as the door's user";
}

}  // namespace
