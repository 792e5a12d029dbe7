// DOS names to host paths: case-insensitive components, the drive table, the
// difference between a missing directory (3) and a missing file (2), and ".." that
// stays inside the drive.
#include "platform/dos/dos_names.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos/dos_files.h"
#include "platform/dos/host_files.h"
#include "platform/platform.h"
#include "support/temp_dir.h"
#include "support/named_cases.h"

namespace fs = std::filesystem;
using host_files::ScopedEnv;
using host_files::writeFile;

namespace {

using test_support::PrintTo;

// Sets up a small tree in mixed case and a directory that serves as drive D, while C and E have no
// mapping. The tests hand DOS names to the resolver and compare the host path with the entry it
// should lead to; names without a drive start in the current directory, which is the test
// directory.
class DosNames : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir.file("Zx/File.Dat"), "question data");
    fs::create_directories(dir.file("Zx/Sub"));
    writeFile(dir.file("top.txt"), "top");
    // Two names that differ in case alone, so the host's file system must tell upper from lower
    // case. They let the tests check which one is taken for an exact name and which for a name
    // that fits both.
    writeFile(dir.file("CASE.txt"), "upper");
    writeFile(dir.file("case.TXT"), "lower");
    writeFile(dir.file("ddrive/root.dat"), "d root");
    writeFile(dir.file("ddrive/Inner/X.DAT"), "d inner");
  }
  void TearDown() override { dos::closeAllFiles(); }

  // Must stay the first member: the drive settings below it are built from the current directory,
  // and members are made in the order they are declared and destroyed in reverse.
  TempDir dir;
  // No value means the variable is not set, whatever the surroundings of the test run hold, so a
  // mapping on the developer's machine cannot change the results.
  ScopedEnv driveC{"QUANDREL_DRIVE_C", std::nullopt};
  // The path is put together before the directory exists; SetUp makes ddrive when it writes the
  // files into it.
  ScopedEnv driveD{"QUANDREL_DRIVE_D", (fs::current_path() / "ddrive").string()};
  ScopedEnv driveE{"QUANDREL_DRIVE_E", std::nullopt};
};

struct NameCase {
  const char* name;
  const char* dosName;
  uint16_t error;
  const char* hostName;  // below the test directory; empty when the name fails
};
class DosNameResolution : public DosNames, public ::testing::WithParamInterface<NameCase> {};

TEST_P(DosNameResolution, MapsToTheHostEntry) {
  const NameCase& row = GetParam();
  std::string hostPath;
  ASSERT_EQ(dos::resolveExisting(row.dosName, hostPath), row.error);
  // For a name that fails the error number is the whole result, and hostPath is not looked at.
  if (row.error != 0) return;
  // Compares the files themselves, not their paths, so it does not matter whether the resolver
  // returns a relative or an absolute path. That says nothing about the spelling of the name,
  // which is checked next.
  EXPECT_TRUE(fs::equivalent(hostPath, dir.file(row.hostName))) << hostPath;
  // The spelling found on disk, not the one asked for, reaches the host.
  EXPECT_EQ(fs::path(hostPath).filename(), fs::path(row.hostName).filename());
}

// D:\..\TOP.TXT must give 2: the ".." stays at the root of D, where there is no such file, while a
// ".." that got out would find top.txt in the test directory. In D:\INNER\..\..\ROOT.DAT the first
// ".." returns to the root and the second does nothing. Case.Txt fits two files and takes
// CASE.txt, as "A" comes before "a" in byte order. An empty part at the end counts as a missing
// file (2), one in the middle as a missing directory (3).
INSTANTIATE_TEST_SUITE_P(
    Names, DosNameResolution,
    ::testing::Values(
        NameCase{"UpperCaseOfMixedCase", "ZX\\FILE.DAT", 0, "Zx/File.Dat"},
        NameCase{"LowerCaseWithSlash", "zx/file.dat", 0, "Zx/File.Dat"},
        NameCase{"PlainFileInCurrentDirectory", "TOP.TXT", 0, "top.txt"},
        NameCase{"ExactSpellingPreferredUpper", "CASE.txt", 0, "CASE.txt"},
        NameCase{"ExactSpellingPreferredLower", "case.TXT", 0, "case.TXT"},
        NameCase{"SeveralCaseMatchesFirstInByteOrder", "Case.Txt", 0, "CASE.txt"},
        NameCase{"MissingFile", "ZX\\MISSING.DAT", 2, ""},
        NameCase{"MissingDirectory", "NODIR\\FILE.DAT", 3, ""},
        NameCase{"FileUsedAsDirectory", "TOP.TXT\\FILE", 3, ""},
        NameCase{"MappedDriveRoot", "D:\\ROOT.DAT", 0, "ddrive/root.dat"},
        NameCase{"MappedDriveWithoutBackslash", "d:inner\\x.dat", 0, "ddrive/Inner/X.DAT"},
        NameCase{"DotDotStopsAtTheDriveRoot", "D:\\..\\TOP.TXT", 2, ""},
        NameCase{"DotDotBelowTheRoot", "D:\\INNER\\..\\..\\ROOT.DAT", 0, "ddrive/root.dat"},
        NameCase{"DotDotStopsAtTheCurrentDirectory", "..\\TOP.TXT", 0, "top.txt"},
        NameCase{"DotAndDotDotInside", "ZX\\.\\SUB\\..\\FILE.DAT", 0, "Zx/File.Dat"},
        NameCase{"UnmappedDrive", "E:\\TOP.TXT", 3, ""},
        NameCase{"UnmappedDriveCIsTheCurrentDirectory", "C:\\ZX\\FILE.DAT", 0, "Zx/File.Dat"},
        NameCase{"RootOfTheCurrentDrive", "\\TOP.TXT", 0, "top.txt"},
        NameCase{"DirectoryIsAnEntry", "zx\\sub", 0, "Zx/Sub"},
        NameCase{"EmptyName", "", 2, ""},
        NameCase{"TrailingBackslash", "ZX\\", 2, ""},
        NameCase{"EmptyComponent", "ZX\\\\FILE.DAT", 3, ""}),
    test_support::caseName);

TEST_F(DosNames, MappedDriveCIsTheRootOfNamesWithoutALetter) {
  // Covers the fixture's unset drive C for this test. The setting counts from the next name on,
  // without any call to configure the drives.
  ScopedEnv mapped("QUANDREL_DRIVE_C", (fs::current_path() / "ddrive").string());
  std::string hostPath;
  ASSERT_EQ(dos::resolveExisting("C:\\ROOT.DAT", hostPath), 0);
  EXPECT_TRUE(fs::equivalent(hostPath, dir.file("ddrive/root.dat")));
  // A leading backslash without a letter means the root of the current drive, which is C. It
  // therefore moves along with the mapping of C, while a plain relative name does not.
  ASSERT_EQ(dos::resolveExisting("\\ROOT.DAT", hostPath), 0);
  EXPECT_TRUE(fs::equivalent(hostPath, dir.file("ddrive/root.dat")));
  // A relative name still starts in the working directory.
  ASSERT_EQ(dos::resolveExisting("TOP.TXT", hostPath), 0);
  EXPECT_TRUE(fs::equivalent(hostPath, dir.file("top.txt")));
}

TEST_F(DosNames, CreateKeepsTheProgramsSpellingForANewFile) {
  std::string hostPath;
  // The directories are matched without regard to case and must exist; the last part has no match
  // and is kept as the program wrote it.
  ASSERT_EQ(dos::resolveForCreate("zx\\sub\\NewFile.Txt", hostPath), 0);
  EXPECT_EQ(fs::path(hostPath).filename(), "NewFile.Txt");
  // The file itself is not there, as resolving a name makes nothing, and fs::equivalent fails on a
  // missing path. So the parent directory is compared instead.
  EXPECT_TRUE(fs::equivalent(fs::path(hostPath).parent_path(), dir.file("Zx/Sub")));
  EXPECT_EQ(dos::resolveForCreate("NODIR\\NEW.TXT", hostPath), 3);
}

TEST_F(DosNames, CreateOfAnExistingNameUsesTheExistingEntry) {
  int16_t handle = -1;
  // The create must find File.Dat under its upper-case name and empty it. On a host that tells
  // case apart, passing FILE.DAT on as written would leave a second file beside the old one.
  ASSERT_EQ(platform::dosCreate("ZX\\FILE.DAT", 0, handle), 0);
  EXPECT_EQ(platform::dosClose(handle), 0);
  EXPECT_TRUE(fs::exists(dir.file("Zx/File.Dat")));
  EXPECT_EQ(fs::file_size(dir.file("Zx/File.Dat")), 0u);
  // No second file spelled as asked: Zx holds File.Dat and Sub, nothing more.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("Zx")), fs::directory_iterator()), 2);
}

struct FindCase {
  const char* name;
  const char* dosName;
  uint16_t error;
};
class DosFindEntry : public DosNames, public ::testing::WithParamInterface<FindCase> {
 protected:
  // Adds a name with a leading dot on top of the common tree. Hosts treat such names as hidden,
  // and the search must still report them.
  void SetUp() override {
    DosNames::SetUp();
    writeFile(dir.file(".hidden"), "");
  }
};

TEST_P(DosFindEntry, FindsEntriesOfAnyKind) {
  EXPECT_EQ(platform::findEntry(GetParam().dosName), GetParam().error);
}

// The directory search has its own number for a name it does not find: 18, no more files, where
// resolving the name for an open gives 2. A missing directory is 3 in both.
INSTANTIATE_TEST_SUITE_P(
    Entries, DosFindEntry,
    ::testing::Values(FindCase{"File", "top.TXT", 0}, FindCase{"Directory", "ZX", 0},
                      FindCase{"HiddenDotFile", ".HIDDEN", 0},
                      FindCase{"FileInMappedDrive", "D:\\INNER\\X.DAT", 0},
                      FindCase{"NoSuchEntry", "ZXMAIN.DAT", 18},
                      FindCase{"NoSuchDirectory", "NODIR\\ZXMAIN.DAT", 3}),
    test_support::caseName);

// One value for an environment variable and whether it is to be accepted. Serves the drive table
// and the node directory alike.
struct DriveSetting {
  const char* name;
  const char* value;  // "@" is replaced by the test directory
  bool accepted;
};
class DosDriveTable : public DosNames, public ::testing::WithParamInterface<DriveSetting> {};

TEST_P(DosDriveTable, AcceptsOnlyExistingDirectories) {
  std::string value = GetParam().value;
  if (const auto at = value.find('@'); at != std::string::npos) {
    // The rows are made before any fixture exists, when the test directory has no path yet. That
    // is why they hold "@", which is filled in here while the test runs.
    value.replace(at, 1, fs::current_path().string());
  }
  ScopedEnv drive("QUANDREL_DRIVE_Q", value);
  // The check covers all the settings at once and returns an empty string when there is nothing to
  // object to. C and E are unset in this fixture, so the accepted row also shows that a variable
  // that is not set is no error.
  const std::string error = dos::configureFromEnvironment();
  if (GetParam().accepted) {
    EXPECT_EQ(error, "");
  } else {
    // The message has to name the variable at fault and fit on one line; its exact wording is left
    // open here.
    EXPECT_NE(error.find("QUANDREL_DRIVE_Q"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// The last row is a variable that is set but empty. That is refused, unlike one that is not set at
// all.
INSTANTIATE_TEST_SUITE_P(Settings, DosDriveTable,
                         ::testing::Values(DriveSetting{"Directory", "@/ddrive", true},
                                           DriveSetting{"Missing", "@/nowhere", false},
                                           DriveSetting{"PlainFile", "@/top.txt", false},
                                           DriveSetting{"Empty", "", false}),
                         test_support::caseName);

// ------------------------------------------------------------------ node directory

// The names the door gives as each node's own: its drop file's.
const std::vector<std::string> dropFileNames = {"ZXDOORS.DAT", "ZXMAIN.DAT", "ZXMESS.DAT", "ZXFILE.DAT"};

// A door directory shared by the nodes, holding a drop file of its own, and a node
// directory holding this node's.
class DosNodeDirectory : public DosNames {
 protected:
  void SetUp() override {
    DosNames::SetUp();
    // The list belongs to the process and one test below ends with it empty, so it is set anew
    // before each test of this fixture.
    platform::setNodeFileNames(dropFileNames);
    // The files cover the possible places of a name: ZXDOORS.DAT is in both directories,
    // ZXMESS.DAT only in the door's, ZXFILE.DAT only in the node's, and ZXMAIN.DAT in neither.
    // OTHER.DAT and ZX/FILE.DAT lie in the node directory without being on the list, so finding
    // them there would be an error.
    writeFile(dir.file("ZXDOORS.DAT"), "door directory's");
    writeFile(dir.file("ZXMESS.DAT"), "door directory's");
    writeFile(dir.file("OTHER.DAT"), "door directory's");
    writeFile(dir.file("node/zxdoors.dat"), "node's");
    writeFile(dir.file("node/ZXFILE.DAT"), "node's");
    writeFile(dir.file("node/OTHER.DAT"), "node's");
    writeFile(dir.file("node/ZX/FILE.DAT"), "node's");
  }
  // A member of the derived class is made after those of the base, so the current directory is
  // already the test directory when this path is built.
  ScopedEnv node{"QUANDREL_NODE_DIR", (fs::current_path() / "node").string()};
};

struct NodeCase {
  const char* name;
  const char* dosName;
  const char* hostName;  // below the test directory
};
class DosNodeLookup : public DosNodeDirectory, public ::testing::WithParamInterface<NodeCase> {};

TEST_P(DosNodeLookup, SearchesTheNodeDirectoryFirstForTheDropFileNamesAlone) {
  const NodeCase& row = GetParam();
  std::string hostPath;
  ASSERT_EQ(dos::resolveExisting(row.dosName, hostPath), 0);
  EXPECT_TRUE(fs::equivalent(hostPath, dir.file(row.hostName))) << hostPath;
  // Creating names the same file: a name means one file in either call.
  ASSERT_EQ(dos::resolveForCreate(row.dosName, hostPath), 0);
  EXPECT_TRUE(fs::equivalent(hostPath, dir.file(row.hostName))) << hostPath;
}

// A name must stand alone to count as a drop file name. ".\" or "C:" in front of it leads to the
// same directory as no prefix would, and still turns the node lookup off. A listed name the node
// directory lacks falls back to the current directory, as ZXMESS.DAT does.
INSTANTIATE_TEST_SUITE_P(
    Names, DosNodeLookup,
    ::testing::Values(NodeCase{"InBothTheNodesWins", "ZXDOORS.DAT", "node/zxdoors.dat"},
                      NodeCase{"AnyCase", "zxDoors.Dat", "node/zxdoors.dat"},
                      NodeCase{"OnlyInTheNode", "ZXFILE.DAT", "node/ZXFILE.DAT"},
                      NodeCase{"NotInTheNodeFromTheCurrentDirectory", "ZXMESS.DAT", "ZXMESS.DAT"},
                      NodeCase{"OtherNamesStayInTheCurrentDirectory", "OTHER.DAT", "OTHER.DAT"},
                      NodeCase{"WithADirectoryIsNoDropFileName", ".\\ZXDOORS.DAT", "ZXDOORS.DAT"},
                      NodeCase{"WithADriveIsNoDropFileName", "C:ZXDOORS.DAT", "ZXDOORS.DAT"},
                      NodeCase{"PathsBelowStayInTheCurrentDirectory", "ZX\\FILE.DAT", "Zx/File.Dat"}),
    test_support::caseName);

TEST_F(DosNodeDirectory, FindsAndOpensTheNodesDropFile) {
  EXPECT_EQ(platform::findEntry("ZXFILE.DAT"), 0);
  // ZXMAIN.DAT is on the list, but being listed does not make it exist: the search looks in both
  // places and gives 18.
  EXPECT_EQ(platform::findEntry("ZXMAIN.DAT"), 18) << "in neither directory";
  int16_t handle = -1;
  ASSERT_EQ(platform::dosOpen("ZXDOORS.DAT", 0x40, handle), 0);
  char bytes[16] = {};
  uint16_t got = 0;
  ASSERT_EQ(platform::dosRead(handle, bytes, sizeof bytes, got), 0);
  // Both directories have a ZXDOORS.DAT, so the text read tells which of the two was opened.
  EXPECT_EQ(std::string(bytes, got), "node's");
  EXPECT_EQ(platform::dosClose(handle), 0);
}

TEST_F(DosNodeDirectory, OnlyTheNamesTheProgramGaveAreTheNodes) {
  // The new list takes the place of the old one and is not added to it. ZXDOORS.DAT drops off, and
  // the name leads to the door directory again.
  platform::setNodeFileNames({"ZXFILE.DAT"});
  std::string hostPath;
  ASSERT_EQ(dos::resolveExisting("ZXDOORS.DAT", hostPath), 0);
  EXPECT_TRUE(fs::equivalent(hostPath, dir.file("ZXDOORS.DAT"))) << hostPath;
  ASSERT_EQ(dos::resolveExisting("zxfile.dat", hostPath), 0);
  EXPECT_TRUE(fs::equivalent(hostPath, dir.file("node/ZXFILE.DAT"))) << hostPath;
  // With an empty list no name is looked up in the node directory. ZXFILE.DAT exists nowhere else,
  // so it is now a missing file.
  platform::setNodeFileNames({});
  EXPECT_EQ(dos::resolveExisting("ZXFILE.DAT", hostPath), 2) << "no longer the node's";
}

TEST_F(DosNames, WithoutANodeDirectoryTheDropFileIsTheCurrentDirectorys) {
  // The node directory and its drop file do exist here. What is missing is the setting, and
  // without it the directory must not be searched.
  writeFile(dir.file("node/ZXDOORS.DAT"), "node's");
  writeFile(dir.file("ZXDOORS.DAT"), "door directory's");
  ScopedEnv node("QUANDREL_NODE_DIR", std::nullopt);
  std::string hostPath;
  ASSERT_EQ(dos::resolveExisting("ZXDOORS.DAT", hostPath), 0);
  EXPECT_TRUE(fs::equivalent(hostPath, dir.file("ZXDOORS.DAT"))) << hostPath;
}

// Built on the plain fixture, as the test sets the node directory itself to the value of its row.
class DosNodeSetting : public DosNames, public ::testing::WithParamInterface<DriveSetting> {};

TEST_P(DosNodeSetting, AcceptsOnlyAnExistingDirectory) {
  std::string value = GetParam().value;
  if (const auto at = value.find('@'); at != std::string::npos) {
    value.replace(at, 1, fs::current_path().string());
  }
  ScopedEnv node("QUANDREL_NODE_DIR", value);
  const std::string error = dos::configureFromEnvironment();
  if (GetParam().accepted) {
    EXPECT_EQ(error, "");
  } else {
    // Here the whole message is compared. It repeats the value as it was set, after "@" has been
    // filled in, so that the user can see which path was refused.
    EXPECT_EQ(error, "QUANDREL_NODE_DIR=" + value +
                         ": expected an existing directory (this node's own, holding its drop file)");
  }
}

// The second row shows that a relative path is accepted and taken from the current directory.
INSTANTIATE_TEST_SUITE_P(Settings, DosNodeSetting,
                         ::testing::Values(DriveSetting{"Directory", "@/ddrive", true},
                                           DriveSetting{"Relative", "ddrive", true},
                                           DriveSetting{"Missing", "@/nowhere", false},
                                           DriveSetting{"PlainFile", "@/top.txt", false},
                                           DriveSetting{"Empty", "", false}),
                         test_support::caseName);

}  // namespace
