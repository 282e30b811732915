// Where Velquor's files are on the host: the data root that holds the player's maps, and the
// program's own files (the menu's picture and font), which come with the installation. Both
// programs, velquor and velquor-data, use these rules, so a file that one of them writes or
// reports is the one the other reads.
#pragma once

#include <string>
#include <vector>

namespace hostpaths {

// What the rules read from the process's environment, given explicitly so that tests can
// vary it.
struct Environment {
    std::string velquorData;       // $VELQUOR_DATA
    std::string xdgDataHome;       // $XDG_DATA_HOME
    std::string home;              // $HOME (or the password database's home)
    std::string currentDirectory;  // absolute
};
Environment ProcessEnvironment();

enum class RootFrom { kOption, kEnvironment, kCurrentDirectory, kUserData };

// Who asks: the viewer and the commands that only read (list, export) may take the current
// directory; the commands that write never take it unless it is named.
enum class Use { kRead, kWrite };

struct DataRoot {
    std::string path;
    RootFrom from = RootFrom::kUserData;
    // The current directory holds a folder DATA but was not taken (kUserData only).
    bool currentPassedOver = false;
};

// The data root, the first of: `option` when it is not empty (--data, --into, --root);
// $VELQUOR_DATA when it is set and not empty; for kRead, the current directory when its
// folder DATA (in any case) holds maps (HoldsMaps); $XDG_DATA_HOME/velquor when
// XDG_DATA_HOME is an absolute path, else ~/.local/share/velquor. The path is made
// absolute; the folder need not exist.
DataRoot ChooseDataRoot(const std::string& option, const Environment& env, Use use = Use::kRead);
DataRoot ChooseDataRoot(const std::string& option, Use use = Use::kRead);

// True when `dir` has a folder DATA that holds what velquor-data writes: a Velquor tile set
// (a .QVT file in one of its folders) or the sample data's SAMPLES.TXT. A folder with the
// program's own files only (the source tree's DATA) does not count.
bool HoldsMaps(const std::string& dir);

// Where the choice came from, for messages: `optionName` (such as "--data"), "VELQUOR_DATA",
// "the current directory" or "the default".
std::string DescribeOrigin(const DataRoot& root, const std::string& optionName);
// The same with the reason, for velquor-data list: why the current directory was or was
// not taken.
std::string ExplainOrigin(const DataRoot& root, const std::string& optionName, Use use);

// The program's own files as the program names them: DATA\LOGO.RAW, DATA\LOGO.FNT.
const std::vector<std::string>& ProgramFiles();

enum class Where { kDataRoot, kInstalled, kSourceTree, kMissing };

struct FileRoot {
    std::string path;  // holds DATA/...
    Where where;
};

// The folders that hold a copy of the program's own files below their DATA folder, in the
// order they are searched after the data root: the installation the running binary belongs
// to (share/velquor beside its bin folder, so an installed tree can be moved), then, for a
// binary of a build tree, the source tree. Only folders that exist are listed.
std::vector<FileRoot> ProgramFileRoots();
// The installed folder the running binary looks in, whether or not it exists (for messages).
std::string InstalledDataDir();
// The velquor-data program that belongs to the running binary: for a binary of a build tree
// the build tree's, else the one in the binary's own folder (an installation puts both
// programs into one bin folder). Empty when the system does not say where the binary is.
std::string DataToolPath();

struct Located {
    std::string path;  // the host path; for kMissing, where the data root would have it
    Where where;
};
// Where the program reads one of its own files from with `dataRoot` as its data root.
Located FindProgramFile(const std::string& dataRoot, const std::string& dosPath);

// A short name for where a file was found: "data root", "installed", "source tree", "missing".
const char* WhereName(Where where);

// A message of the program with each DOS path in it ("DATA\ULTIMA4\WORLD.MAP", up to the
// next space) replaced by the host path it names for reading (pc::ResolveForReading), shown
// as ForMessage shows it.
std::string WithHostPaths(const std::string& message);

// A path as a shell command line needs it in a suggested command: as it is when it holds only
// the usual path characters, else in single quotes, its control characters (C0, DEL, C1) in
// $'...' quotes between them, as coreutils quotes names: 'a'$'\033''b' (pc/quoting.h).
std::string ShellWord(const std::string& text);

// A host path as every message shows it: as it is, unless it holds a control character (an
// escape sequence would be taken by the terminal as a command, a line break would split the
// message); then quoted as ShellWord quotes it, so that no raw control byte is printed.
std::string ForMessage(const std::string& path);

// "DATA\ULTIMA4\WORLD.MAP" as "DATA/ULTIMA4/WORLD.MAP".
std::string SlashForm(const std::string& dosPath);

}  // namespace hostpaths
